// The page's refresh (eight calls at once, applied together) with every
// service answering on loopback HTTPS: Debian's Chromium drives the page
// served by the developer tool, with the end-to-end tests' local endpoints
// and fake macOS programs, and the page's own "refresh" timings are read
// back. Prints the figures; asserts nothing about them.
import { tile } from '../e2e/support/expect.mjs';
import { setUpWorld, waitForRefreshAfter, refreshCount } from '../e2e/support/world.mjs';

const RUNS = Number(process.env.CXA_BENCH_REFRESHES ?? 10);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const fixed = (values) => values.map((v) => v.toFixed(1)).join(' ');

const world = await setUpWorld('bench');
try {
  const { page } = await world.openApp();
  const services = await tile(page, '网络').innerText();
  for (let run = 0; run < RUNS; run += 1) {
    const seen = await refreshCount(page);
    await page.getByRole('button', { name: '刷新状态' }).click();
    await waitForRefreshAfter(page, seen);
  }
  const { durations, rendered } = await page.evaluate(() => ({
    durations: performance.getEntriesByName('refresh', 'measure').map((entry) => entry.duration),
    rendered: performance.getEntriesByName('first-complete-render', 'mark')[0]?.startTime ?? NaN,
  }));
  const [first, ...again] = durations;
  console.log(`refresh, all five services on loopback HTTPS (Chromium + developer tool), milliseconds:`);
  console.log(`  network tile: ${services.replace(/\s+/g, ' ').trim()}`);
  console.log(`  navigation to first complete render: ${rendered.toFixed(1)}`);
  console.log(`  first refresh at page load: ${first.toFixed(1)}`);
  console.log(`  ${again.length} refreshes by the button: ${fixed(again)} -> median ${median(again).toFixed(1)}`);
} finally {
  await world.close();
}
