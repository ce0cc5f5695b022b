// A page in the real program that lists one shared folder for the user, and the notifications
// that the user gets from it.
import { WAIT_MS, pageScript, waitFor } from './desktop.mjs';

export const ME = '佐藤';
export const OTHER = '田中';
export const NEW = '新しい依頼が届きました';
// One poll period, and the time a listing and the bus take on a busy machine.
export const DUE_MS = 5000 + WAIT_MS;

export const forMe = (title) => ({ from: OTHER, to: ME, title, due: '', ref: '', body: '' });

// The start of a page script: the first load registers `root` and the user and loads the page
// again; the script goes on in the page so loaded.
export function registerFirst(root) {
  return `if (!JSON.parse(localStorage.getItem('tovu.roots') || '[]').length) {
      localStorage.setItem('tovu.roots', JSON.stringify([{name: 'team', path: ${JSON.stringify(root)}}]));
      localStorage.setItem('tovu.me', JSON.stringify(${JSON.stringify(ME)}));
      location.reload();
      return;
    }`;
}

// A page script that registers `root` and the user, then reports `name` once the page has
// drawn a request of it.
export function registering(desktop, name, root) {
  return pageScript(desktop, name, `
    ${registerFirst(root)}
    while (!document.querySelector('.task')) await new Promise((resolve) => setTimeout(resolve, 50));
    await report(${JSON.stringify(name)}, true);
  `);
}

// Waits for the notification of a new request titled `title`, from the other member.
export async function notified(desktop, title, timeoutMs = DUE_MS) {
  const body = `${OTHER} から：${title}`;
  await waitFor(`the notification of ${title}`,
    () => desktop.notifications().some((n) => n.summary === NEW && n.body === body), timeoutMs);
}
