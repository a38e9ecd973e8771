import './styles/tokens.css';
import './styles/layout.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { startPage } from './app/pageStart';

// The first refresh starts with the script; the page first renders with its
// answers when they come quickly, else with the loading band.
const root = document.getElementById('root');
if (root) {
  void startPage().then((start) => {
    createRoot(root).render(
      <StrictMode>
        <App start={start} />
      </StrictMode>,
    );
  });
}
