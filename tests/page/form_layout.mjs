// The new-request form as it lies in the 320 × 480 window, measured inside the page: the same
// probe runs in Chromium (page tests) and in the real program's WebKitGTK (shell tests), whose
// layouts differ by fractions of a pixel that decide whether a name is cut.
import fs from 'node:fs';
import path from 'node:path';
import { writeTask } from './harness.mjs';

// Members with an emoji and a reading of four kana or more, and a name wider than the list.
export const LAYOUT_MEMBERS = [
  { name: '佐藤', yomi: 'さとう', icon: '🐢' },
  { name: '高橋', yomi: 'たかはし', icon: '🐼' },
  { name: '渡辺', yomi: 'わたなべ', icon: '🐯' },
  { name: '佐々木', yomi: 'ささき', icon: '🦊' },
  { name: '山本', yomi: 'やまもと', icon: '🐻' },
  { name: '中村', yomi: 'なかむら', icon: '🐨' },
  { name: '小林', yomi: 'こばやし', icon: '🐸' },
  { name: 'Alexandra Featherstonehaugh', yomi: 'あれくさんどら', icon: '🦁' },
];

// A folder with those members and enough requests for the list to scroll in the window.
export function seedLayoutFolder(root) {
  fs.mkdirSync(root, { recursive: true });
  fs.writeFileSync(path.join(root, 'members.json'), JSON.stringify(LAYOUT_MEMBERS));
  for (let n = 10; n < 26; n += 1) {
    writeTask(root, 'inbox', `task_${n}.md`, { from: '田中', to: '佐藤', title: `依頼その${n}` });
  }
}

// Runs in the page (its source is sent there): scrolls the list to its end, opens the form with
// "追加", and measures it; then scrolls the list under the header with the suggestion list open;
// then moves the highlight to the last member, closes the form with Escape and opens it again.
export async function probeFormLayout() {
  const $ = id => document.getElementById(id);
  // A wait that fails, naming what it waited for, well within the tests' own limits.
  const until = async (what, check) => {
    const end = Date.now() + 20000;
    while (!check()) {
      if (Date.now() > end) throw new Error('the probe waited in vain for ' + what);
      await new Promise(resolve => setTimeout(resolve, 20));
    }
  };
  const frames = () => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const key = name => document.activeElement.dispatchEvent(
    new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
  const bar = document.querySelector('.bar');
  const below = id => $(id).getBoundingClientRect().top >= bar.getBoundingClientRect().bottom - 0.5;
  // Whether the element itself is what shows at its centre.
  const shows = el => {
    const r = el.getBoundingClientRect();
    return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === el;
  };
  const header = () => ({ add: shows($('btnNew')), gear: shows($('btnSettings')) });
  // A press on "追加" as the user gives it: the button takes the focus, then the click.
  const openAgain = async () => {
    $('btnNew').focus();
    $('btnNew').click();
    await until('the form open, its list shown', () => !$('formNew').hidden && document.activeElement === $('fTo')
      && !$('sugTo').hidden);
    await frames();
  };

  await until('the requests listed', () => document.querySelectorAll('#open .task').length >= 16
    && !$('btnNew').disabled);
  window.scrollTo(0, document.documentElement.scrollHeight);
  await frames();
  const scrolled = window.scrollY;
  await openAgain();
  const items = [...$('sugTo').querySelectorAll('.sug-item')].map(item => {
    const name = item.firstElementChild;
    const reading = item.querySelector('.yomi');
    const text = document.createRange();
    text.selectNodeContents(name);
    const box = name.getBoundingClientRect();
    const inner = item.getBoundingClientRect().right - parseFloat(getComputedStyle(item).paddingRight);
    return {
      name: item.dataset.name,
      // Nothing of the name is cut off or drawn past the item.
      whole: name.scrollWidth <= name.clientWidth && text.getBoundingClientRect().right <= box.right + 0.5
        && box.right <= inner + 0.5,
      reading: reading.getBoundingClientRect().width > 0,
    };
  });
  const opened = {
    scrolled: scrolled > 0,
    hiddenByHeader: ['fRoot', 'fFrom', 'fTo', 'sugTo'].filter(id => !below(id)),
    header: header(),
    items,
  };

  // The page scrolled on with the list open until the list's top is under the header: the
  // header stays above the list.
  window.scrollBy(0, $('sugTo').getBoundingClientRect().top - bar.getBoundingClientRect().bottom + 40);
  await frames();
  const underHeader = { listUnder: !below('sugTo'), header: header() };

  // The highlight moved to the last member scrolls the list; Escape closes it with the form.
  key('ArrowUp');
  await frames();
  const listScrolled = $('sugTo').scrollTop > 0;
  key('Escape');
  await until('the form closed', () => $('formNew').hidden);
  await openAgain();
  const first = $('sugTo').querySelector('.sug-item');
  const reopened = {
    listScrolled,
    scrollTop: $('sugTo').scrollTop,
    firstShown: first.getBoundingClientRect().top >= $('sugTo').getBoundingClientRect().top,
    hiddenByHeader: ['fRoot', 'fFrom', 'fTo', 'sugTo'].filter(id => !below(id)),
  };

  // A field above the view that takes the focus (as by the Tab key) comes into view below the header.
  window.scrollBy(0, $('fTitle').getBoundingClientRect().bottom);
  await frames();
  $('fTitle').focus();
  await frames();
  const focused = { hiddenByHeader: below('fTitle') ? [] : ['fTitle'] };
  return { opened, underHeader, reopened, focused };
}

// What every engine must measure.
export const FORM_LAYOUT = {
  opened: {
    scrolled: true,
    hiddenByHeader: [],
    header: { add: true, gear: true },
    // The reading gives way to a name as wide as the list.
    items: LAYOUT_MEMBERS.map(m => ({ name: m.name, whole: true, reading: !m.name.startsWith('Alexandra') })),
  },
  underHeader: { listUnder: true, header: { add: true, gear: true } },
  reopened: { listScrolled: true, scrollTop: 0, firstShown: true, hiddenByHeader: [] },
  focused: { hiddenByHeader: [] },
};
