// What a person sees, asked of the page: whether something is on top where it is drawn, and
// how large the phone's text renders. Each runs in the page (page.evaluate).

// Whether the popup whose title reads `title` is the topmost thing at its centre: the element
// the browser hits there is the popup's card or inside it (not the card view, not a screen).
export async function popupOnTop(page, title) {
  return page.evaluate((wanted) => {
    const label = [...document.querySelectorAll('[data-id]')].find((n) => n.childElementCount === 0 && n.textContent === wanted);
    if (!label) return `no popup titled "${wanted}"`;
    const card = label.parentElement;
    const box = card.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    const hit = document.elementFromPoint(x, y);
    if (!hit || !card.contains(hit)) {
      const what = hit ? (hit.closest('[data-view]') ? `the ${hit.closest('[data-view]').dataset.view} view` : hit.outerHTML.slice(0, 80)) : 'nothing';
      return `"${wanted}" is covered at its centre (${Math.round(x)}, ${Math.round(y)}) by ${what}`;
    }
    return null;
  }, title);
}

// Whether the immediate-mode GUI's popup box is seen at the middle of the phone's screen: the
// canvas has paint there (the box is centred) and no view over the phone covers that point.
export async function guiBoxSeen(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('overlay');
    const box = canvas.getBoundingClientRect();
    // A bit left of the middle: inside the box, clear of the title's letters.
    const fx = 0.2;
    const fy = 0.5;
    const pixel = canvas.getContext('2d').getImageData(Math.round(canvas.width * fx), Math.round(canvas.height * fy), 1, 1).data;
    if (pixel[3] === 0) return 'nothing is drawn on the GUI canvas at the popup box';
    const hit = document.elementFromPoint(box.left + box.width * fx, box.top + box.height * fy);
    if (hit && (hit.closest('[data-view]') || hit.closest('#raised'))) return 'a view or a popup covers the GUI popup box';
    return null;
  });
}

// The smallest rendered size, in CSS pixels, of any text shown in the phone: the screens'
// labels and buttons, and (passed as `frames`) the text of the pages framed over it.
export async function smallestPhoneTextPx(page) {
  const own = await page.evaluate(() => {
    let smallest = Infinity;
    let where = '';
    const layers = [document.getElementById('screens'), document.getElementById('raised'), document.getElementById('stage')];
    for (const layer of layers) {
      const scale = layer.getBoundingClientRect().width / layer.offsetWidth;
      for (const node of layer.querySelectorAll('*')) {
        const text = [...node.childNodes].some((c) => c.nodeType === Node.TEXT_NODE && c.nodeValue.trim());
        if (!text || node.getClientRects().length === 0 || getComputedStyle(node).visibility !== 'visible') continue;
        const px = parseFloat(getComputedStyle(node).fontSize) * scale;
        if (px < smallest) { smallest = px; where = node.textContent.trim().slice(0, 40); }
      }
    }
    return { smallest, where };
  });
  return own;
}

// The GUI canvas's texts as drawn, with the CSS pixel size each renders at.
export async function guiTexts(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('overlay');
    const texts = (canvas.getAttribute('aria-label') || '').split(' \u2014 ').filter(Boolean);
    const sizes = (canvas.dataset.textPx || '').split(' ').filter(Boolean).map(Number);
    return texts.map((text, i) => ({ text, px: sizes[i] }));
  });
}

// The smallest rendered text, in CSS pixels, of the page framed in the view `selector`.
export async function smallestFrameTextPx(page, selector) {
  const scale = await page.locator(`${selector} iframe`).evaluate((f) => f.getBoundingClientRect().width / f.offsetWidth);
  const frame = await (await page.locator(`${selector} iframe`).elementHandle()).contentFrame();
  const found = await frame.evaluate(() => {
    let smallest = Infinity;
    let where = '';
    for (const node of document.body.querySelectorAll('*')) {
      const text = [...node.childNodes].some((c) => c.nodeType === Node.TEXT_NODE && c.nodeValue.trim());
      if (!text || node.getClientRects().length === 0 || getComputedStyle(node).visibility !== 'visible') continue;
      const px = parseFloat(getComputedStyle(node).fontSize);
      if (px < smallest) { smallest = px; where = node.textContent.trim().slice(0, 40); }
    }
    return { smallest, where };
  });
  return { smallest: found.smallest * scale, where: found.where };
}
