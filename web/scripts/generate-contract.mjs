// Turns the bridge's contract (`codex-assistant-dev describe`, JSON on
// standard input or in the file named) into the page's TypeScript:
// every named type, the commands with their arguments and results, the
// page's method for each command, and the events with their payloads.
//   codex-assistant-dev describe | node scripts/generate-contract.mjs > src/api/contract.gen.ts
import { readFileSync } from 'node:fs';

const source = process.argv[2] ?? 0; // 0: standard input
const contract = JSON.parse(readFileSync(source, 'utf8'));

// Words the page spells with inner capitals in its method names.
const WORDS = { deepseek: 'DeepSeek', newapi: 'NewApi' };

function methodName(command) {
  return command
    .split('_')
    .map((word, i) => {
      const spelled = WORDS[word] ?? word.charAt(0).toUpperCase() + word.slice(1);
      return i === 0 ? spelled.charAt(0).toLowerCase() + spelled.slice(1) : spelled;
    })
    .join('');
}

function typeOf(shape) {
  switch (shape.kind) {
    case 'string':
    case 'number':
    case 'boolean':
    case 'null':
      return shape.kind;
    case 'any':
      return 'unknown';
    case 'ref':
      return shape.name;
    case 'nullable':
      return `${typeOf(shape.of)} | null`;
    case 'array': {
      const items = typeOf(shape.items);
      return /[ |]/.test(items) ? `(${items})[]` : `${items}[]`;
    }
    case 'map':
      return `Record<string, ${typeOf(shape.values)}>`;
    default:
      throw new Error(`unknown shape kind ${JSON.stringify(shape.kind)}`);
  }
}

function quoteKey(key) {
  return /^[A-Za-z_$][A-Za-z0-9_$]*$/.test(key) ? key : `'${key}'`;
}

const out = [
  '// Generated from the backend\'s command table: `make contract` runs',
  '// `codex-assistant-dev describe | node web/scripts/generate-contract.mjs`.',
  '// Do not edit; `make test` fails when this file is out of date.',
  '// Optional values arrive as JSON null, never as a missing key.',
  '',
];

for (const [name, type] of Object.entries(contract.types)) {
  if (type.kind === 'enum') {
    out.push(`export type ${name} = ${type.values.map((v) => `'${v}'`).join(' | ')};`, '');
  } else if (type.kind === 'record') {
    out.push(`export interface ${name} {`);
    for (const field of type.fields) out.push(`  ${quoteKey(field.key)}: ${typeOf(field.shape)};`);
    out.push('}', '');
  } else {
    throw new Error(`unknown type kind ${JSON.stringify(type.kind)} for ${name}`);
  }
}

out.push('/** Every command: its arguments by key, and its result. */', 'export interface Commands {');
for (const command of contract.commands) {
  const args = command.args.map((a) => `${quoteKey(a.key)}: ${typeOf(a.shape)}`).join('; ');
  out.push(
    `  ${command.name}: { args: ${args ? `{ ${args} }` : 'Record<string, never>'}; result: ${typeOf(command.result)} };`,
  );
}
out.push('}', '');

out.push('/** The page\'s call of each command: its arguments in the order the command takes them. */');
out.push('export interface Api {');
for (const command of contract.commands) {
  const params = command.args.map((a) => `${a.key}: ${typeOf(a.shape)}`).join(', ');
  out.push(`  ${methodName(command.name)}(${params}): Promise<${typeOf(command.result)}>;`);
}
out.push('}', '');

out.push('/** Each method of `Api`: the command it calls and its argument keys, in order. */');
out.push('export const apiMethods = {');
for (const command of contract.commands) {
  const keys = command.args.map((a) => `'${a.key}'`).join(', ');
  out.push(`  ${methodName(command.name)}: ['${command.name}', [${keys}]],`);
}
out.push('} as const satisfies Record<keyof Api, readonly [keyof Commands, readonly string[]]>;', '');

out.push('/** Every event the backend sends, with its payload. */', 'export interface Events {');
for (const event of contract.events) out.push(`  ${quoteKey(event.name)}: ${typeOf(event.payload)};`);
out.push('}', '');

process.stdout.write(out.join('\n'));
