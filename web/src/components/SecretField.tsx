import { useId, useState } from 'react';
import { Eye, EyeOff } from 'lucide-react';
import { IconButton } from './shared';
import './SecretField.css';

/**
 * A key or token field: masked until the user shows it, never filled in by
 * the browser, with a button that shows and hides it.
 */
export function SecretField(props: {
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  /** The button's names: "显示密钥" / "隐藏密钥" and the like. */
  showLabel: string;
  hideLabel: string;
  /** Enter in the field, where the field is not inside a form that Enter submits. */
  onEnter?: () => void;
}) {
  const [shown, setShown] = useState(false);
  const id = useId();
  return (
    <div className="field">
      <label htmlFor={id}>{props.label}</label>
      <div className="secret-input">
        <input
          id={id}
          type={shown ? 'text' : 'password'}
          autoComplete="off"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          placeholder={props.placeholder}
          value={props.value}
          onChange={(event) => props.onChange(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Enter' || !props.onEnter || event.nativeEvent.isComposing) return;
            event.preventDefault();
            props.onEnter();
          }}
        />
        <IconButton label={shown ? props.hideLabel : props.showLabel} onPress={() => setShown(!shown)}>
          {shown ? <EyeOff size={17} aria-hidden="true" /> : <Eye size={17} aria-hidden="true" />}
        </IconButton>
      </div>
    </div>
  );
}
