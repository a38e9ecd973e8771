/**
 * Runs `task` once the browser has painted its next frame: a frame callback
 * runs before the paint, the task it queues runs past it.
 */
export function afterNextPaint(task: () => void): void {
  requestAnimationFrame(() => {
    setTimeout(task, 0);
  });
}
