import './styles/tokens.css';
import './styles/layout.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { startPage } from './app/pageStart';
import { notePhase } from './app/renderProbe';

// The first refresh starts with the script; the page first renders with its
// answers when they come quickly, else with the loading band.
notePhase('script');
const root = document.getElementById('root');
if (root) {
  void startPage().then((start) => {
    notePhase('answers');
    createRoot(root).render(
      <StrictMode>
        <App start={start} />
      </StrictMode>,
    );
  });
}
