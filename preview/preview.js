// The live preview: mirrors the engine's UI trees as DOM, draws its GUI and particles on a
// canvas, and sends clicks, toggles and keys back. The engine is the only source of truth:
// the page never changes an element itself, it waits for the journal record that says so.
'use strict';

(() => {
  const screens = document.getElementById('screens');
  const raised = document.getElementById('raised');
  const stage = document.getElementById('stage');
  const phone = document.getElementById('phone');
  const overlay = document.getElementById('overlay');
  const status = document.getElementById('status');
  const nodes = new Map(); // element id -> DOM node
  let screenSize = [1080, 2400]; // device pixels
  let uiScale = 1080 / 390; // device pixels per logical pixel of the screens
  let lastDraw = { gui: [], particles: [] };
  let cssPerDevicePixel = 1; // the phone frame's scale
  let sheetLinks = [];

  // --- style values to CSS ------------------------------------------------------------------
  const rgba = (c) => Array.isArray(c)
    ? `rgba(${Math.round(c[0] * 255)}, ${Math.round(c[1] * 255)}, ${Math.round(c[2] * 255)}, ${c[3]})` : '';
  const px = (n) => (typeof n === 'number' ? `${n}px` : '');
  const plain = (v) => (v === null || v === undefined ? '' : String(v));

  // Our property name -> [CSS property, value converter]. Lengths arrive as "10px" / "42.5%".
  const DIRECT = ['display', 'visibility', 'opacity', 'position', 'top', 'left', 'width', 'height',
    'max-height', 'padding-top', 'padding-right', 'padding-bottom', 'padding-left', 'margin-top',
    'margin-right', 'margin-bottom', 'margin-left', 'font-size', 'white-space', 'flex-direction',
    'flex-wrap', 'flex-shrink', 'align-items', 'justify-content', 'border-top-left-radius',
    'border-top-right-radius', 'border-bottom-right-radius', 'border-bottom-left-radius'];
  const CONVERT = {};
  for (const name of DIRECT) CONVERT[name] = [[name, plain]];
  for (const side of ['top', 'right', 'bottom', 'left']) {
    CONVERT[`border-${side}-width`] = [[`border-${side}-width`, px]];
    CONVERT[`border-${side}-color`] = [[`border-${side}-color`, rgba]];
  }
  CONVERT['background-color'] = [['background-color', rgba]];
  CONVERT['color'] = [['color', rgba]];
  CONVERT['background-image'] = [['background-image', (v) => (v ? `url(${JSON.stringify(v)})` : 'none')]];
  CONVERT['font-bold'] = [['font-weight', (v) => (v ? 'bold' : 'normal')]];
  // "upper-left" ... "lower-right": horizontal part aligns the text, vertical part the content.
  CONVERT['text-anchor'] = [
    ['text-align', (v) => ({ left: 'left', center: 'center', right: 'right' }[String(v).split('-')[1]] || '')],
    ['justify-content', (v) => ({ upper: 'flex-start', middle: 'center', lower: 'flex-end' }[String(v).split('-')[0]] || '')],
  ];

  function applyTransform(node) {
    const parts = [];
    if (node._rotate !== undefined) parts.push(`rotate(${node._rotate}deg)`);
    if (node._scale) parts.push(`scale(${node._scale[0]}, ${node._scale[1]})`);
    node.style.transform = parts.join(' ');
  }

  function setStyle(node, property, value) {
    if (property === 'rotate') {
      node._rotate = value === null ? undefined : value;
      return applyTransform(node);
    }
    if (property === 'scale') {
      node._scale = value === null ? undefined : value;
      return applyTransform(node);
    }
    const rules = CONVERT[property];
    if (!rules) return;
    for (const [css, convert] of rules) {
      if (value === null) node.style.removeProperty(css);
      else node.style.setProperty(css, convert(value));
    }
  }

  // --- elements -----------------------------------------------------------------------------
  function textTarget(node) { return node.dataset.kind === 'Toggle' ? node.querySelector(':scope > span') : node; }

  function setText(node, text) {
    const target = textTarget(node);
    // Children (elements inside a text element) stay; only the text node changes.
    let textNode = [...target.childNodes].find((n) => n.nodeType === Node.TEXT_NODE);
    if (!textNode) textNode = target.insertBefore(document.createTextNode(''), target.firstChild);
    textNode.nodeValue = text;
  }

  function create(record) {
    let node;
    if (record.kind === 'Button') node = document.createElement('button');
    else if (record.kind === 'Toggle') {
      node = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      node.append(box, document.createElement('span'));
    } else node = document.createElement('div');
    node.classList.add('tovra-el', `tovra-kind-${record.kind}`);
    node.dataset.id = String(record.id);
    node.dataset.kind = record.kind;
    node.dataset.name = record.name || '';
    for (const c of record.classes || []) node.classList.add(c);
    for (const [p, v] of Object.entries(record.style || {})) setStyle(node, p, v);
    if (typeof record.text === 'string') setText(node, record.text);
    if (typeof record.value === 'boolean') setValue(node, record.value);
    setEnabled(node, record.enabled !== false);
    if (record.picking === 'ignore') node.style.pointerEvents = 'none';
    return node;
  }

  function setValue(node, value) {
    const box = node.querySelector(':scope > input');
    if (!box) return;
    box.checked = value;
    node._value = value;
  }

  function setEnabled(node, enabled) {
    node.classList.toggle('tovra-disabled', !enabled);
    node.setAttribute('aria-disabled', String(!enabled));
  }

  function forget(node) {
    for (const n of [node, ...node.querySelectorAll('[data-id]')]) nodes.delete(Number(n.dataset.id));
  }

  // On a phone the card is a native view over the whole game, so a popup the app shows while
  // the card is up would be hidden until the card closes. The app marks its popups and confetti
  // with this class; added to a screen's root, they are drawn in a layer above the card instead.
  const RAISED_CLASS = 'popup-layer';

  function add(record) {
    const old = nodes.get(record.id);
    if (old) { forget(old); old.remove(); dropOrphans(); }
    let parent = record.parent ? nodes.get(record.parent) : screens;
    if (!parent) return console.warn('preview: add for unknown parent', record);
    const node = create(record);
    if (parent.parentElement === screens && (record.classes || []).includes(RAISED_CLASS)) {
      node._raisedFrom = parent;
      // What it would have inherited from its screen.
      const root = getComputedStyle(parent);
      Object.assign(node.style, { fontFamily: root.fontFamily, color: node.style.color || root.color });
      parent = raised;
    }
    const siblings = [...parent.children].filter((c) => c.dataset.id);
    parent.insertBefore(node, parent === raised ? null : siblings[record.index] || null);
    nodes.set(record.id, node);
  }

  // Raised popups go with the screen they were raised from.
  function dropOrphans() {
    for (const node of [...raised.children]) if (!node._raisedFrom?.isConnected) { forget(node); node.remove(); }
  }

  // One style table: the same properties written on many elements, a row of values each.
  function applyStyles(record) {
    for (const [id, ...values] of record.rows || []) {
      const node = nodes.get(id);
      if (node) record.p.forEach((p, i) => setStyle(node, p, values[i]));
    }
  }

  function apply(record) {
    if (record.op === 'add') return add(record);
    if (record.op === 'styles') return applyStyles(record);
    const node = nodes.get(record.id);
    if (!node) return;
    switch (record.op) {
      case 'remove': forget(node); node.remove(); dropOrphans(); break;
      case 'name': node.dataset.name = record.v; break;
      case 'addClass': node.classList.add(record.v); break;
      case 'removeClass': node.classList.remove(record.v); break;
      case 'style': for (const [p, v] of Object.entries(record.s || {})) setStyle(node, p, v); break;
      case 'text': setText(node, record.v); break;
      case 'value': setValue(node, record.v); break;
      case 'enabled': setEnabled(node, record.v); break;
      case 'picking': node.style.pointerEvents = record.v === 'ignore' ? 'none' : ''; break;
      default: break;
    }
  }

  // --- frame and overlay --------------------------------------------------------------------
  // The phone as large as the desk allows at the screen's proportions; the screens are laid out
  // at the logical size and the stage at the device size, each scaled to the frame.
  function layout() {
    const [w, h] = screenSize;
    const desk = phone.parentElement;
    const deskStyle = getComputedStyle(desk);
    const frame = phone.offsetWidth - phone.clientWidth; // both borders
    const availWidth = desk.clientWidth - parseFloat(deskStyle.paddingLeft) - parseFloat(deskStyle.paddingRight) - frame;
    const availHeight = desk.clientHeight - parseFloat(deskStyle.paddingTop) - parseFloat(deskStyle.paddingBottom) - frame;
    const height = Math.max(100, Math.min(availHeight, availWidth * h / w));
    const width = height * w / h;
    phone.style.width = `${width}px`;
    phone.style.height = `${height}px`;
    for (const layer of [screens, raised]) {
      layer.style.width = `${w / uiScale}px`;
      layer.style.height = `${h / uiScale}px`;
      layer.style.transform = `scale(${width * uiScale / w})`;
    }
    stage.style.width = `${w}px`;
    stage.style.height = `${h}px`;
    stage.style.transform = `scale(${width / w})`;
    cssPerDevicePixel = width / w;
    for (const view of [views.card, views.browser]) if (view) sizePage(view.frame);
    if (overlay.width !== w || overlay.height !== h) { overlay.width = w; overlay.height = h; draw(); }
  }

  // A framed page lays out at logical pixels and is scaled up to the device-pixel view.
  function sizePage(frame) {
    frame.style.width = `${100 / uiScale}%`;
    frame.style.height = `${100 / uiScale}%`;
    frame.style.transform = `scale(${uiScale})`;
  }

  function draw() {
    const g = overlay.getContext('2d');
    g.clearRect(0, 0, overlay.width, overlay.height);
    // The GUI is laid out in the UI's logical pixels, the canvas in device pixels.
    g.save();
    g.scale(uiScale, uiScale);
    for (const c of lastDraw.gui) {
      const [x, y, w, h] = c.rect;
      if (c.kind === 'box') {
        g.fillStyle = rgba(c.background);
        g.fillRect(x, y, w, h);
      }
      if (c.text) {
        g.fillStyle = rgba(c.textColor);
        g.font = `${/Bold/.test(c.fontStyle) ? 'bold ' : ''}${/Italic/.test(c.fontStyle) ? 'italic ' : ''}${c.fontSize}px sans-serif`;
        const a = c.alignment || 'UpperLeft';
        g.textAlign = /Center/.test(a.replace(/^Middle/, '')) ? 'center' : /Right$/.test(a) ? 'right' : 'left';
        g.textBaseline = /^Middle/.test(a) ? 'middle' : /^Lower/.test(a) ? 'bottom' : 'top';
        const tx = g.textAlign === 'center' ? x + w / 2 : g.textAlign === 'right' ? x + w : x;
        const ty = g.textBaseline === 'middle' ? y + h / 2 : g.textBaseline === 'bottom' ? y + h : y;
        g.fillText(c.text, tx, ty, w > 0 ? w : undefined);
      }
    }
    g.restore();
    // A canvas has no text of its own: what it says, and at what size it renders, for assistive
    // technology and for tests that read the page as a person would.
    const texts = lastDraw.gui.filter((c) => c.text);
    overlay.setAttribute('aria-label', texts.map((c) => c.text).join(' \u2014 '));
    overlay.dataset.textPx = texts.map((c) => (c.fontSize * uiScale * cssPerDevicePixel).toFixed(1)).join(' ');
    for (const system of lastDraw.particles) {
      for (const p of system.particles || []) {
        const [x, y, size, r, gr, b, a] = p;
        g.fillStyle = rgba([r, gr, b, a]);
        g.beginPath();
        g.arc(x, y, Math.max(0.5, size / 2), 0, Math.PI * 2);
        g.fill();
      }
    }
  }

  // Until the new sheets have loaded, elements have none of their looks; without a pause their
  // transitions would play from the unstyled state (hidden dialogs fading out at every load).
  function useSheets(urls) {
    for (const link of sheetLinks) link.remove();
    screens.classList.add('sheets-loading');
    sheetLinks = urls.map((href) => {
      const link = document.createElement('link');
      link.rel = 'stylesheet';
      link.href = href;
      document.head.appendChild(link);
      return link;
    });
    const loaded = sheetLinks.map((link) => new Promise((done) => { link.onload = done; link.onerror = done; }));
    Promise.all(loaded).then(() => requestAnimationFrame(() => screens.classList.remove('sheets-loading')));
  }

  // --- card and browser views ---------------------------------------------------------------
  // Pages drawn over the phone: the card plugin's card (or, with its force switch on, a
  // browser-like view in its place) and the system browser's view. Each is a frame the engine
  // asked for; the page only draws it and forwards what the framed page reports.
  const views = { card: null, browser: null, cardState: null, browserState: null }; // kind -> { root, frame, url, mode }

  function closeView(kind) {
    const view = views[kind];
    if (!view) return;
    view.root.remove();
    views[kind] = null;
  }

  // A frame for url, reused while the url and the mode stay the same (a fresh src reloads).
  function showView(kind, mode, url, onClose, src = url) {
    let view = views[kind];
    if (view && (view.mode !== mode || view.url !== url)) { closeView(kind); view = null; }
    if (!view) {
      const root = document.createElement('div');
      root.className = `frame-view ${mode}`;
      root.dataset.view = kind;
      const bar = document.createElement('div');
      bar.className = 'frame-bar';
      const address = document.createElement('span');
      address.className = 'frame-url';
      address.textContent = url;
      const close = document.createElement('button');
      close.type = 'button';
      close.className = 'frame-close';
      close.title = 'Close';
      close.textContent = '\u2715';
      close.addEventListener('click', onClose);
      bar.append(mode === 'card-sheet' ? document.createElement('span') : address, close);
      // The page lays out at phone size: the frame is a fraction of the view, scaled up to fill it.
      const body = document.createElement('div');
      body.className = 'frame-body';
      const frame = document.createElement('iframe');
      frame.className = 'frame-page';
      sizePage(frame);
      frame.src = src;
      body.append(frame);
      root.append(bar, body);
      stage.appendChild(root);
      view = { root, frame, url, mode };
      views[kind] = view;
    }
    return view;
  }

  function showCard(card) {
    if (!card || !card.presented || typeof card.url !== 'string') return closeView('card');
    const dismiss = () => send({ type: 'card-dismiss' });
    const [w, h] = screenSize;
    if (card.force) {
      const view = showView('card', 'browser-like', card.url, dismiss);
      Object.assign(view.root.style, { left: '0px', top: '0px', width: `${w}px`, height: `${h}px` });
      return;
    }
    const view = showView('card', 'card-sheet', card.url, dismiss);
    const width = card.widthRatio * w;
    const height = card.heightRatio * h;
    // The vertical position is where the card's lower edge sits, from the top.
    Object.assign(view.root.style, {
      left: `${(w - width) / 2}px`, top: `${card.verticalPosition * h - height}px`,
      width: `${width}px`, height: `${height}px`,
    });
  }

  function showBrowser(browser) {
    if (!browser || typeof browser.url !== 'string') return closeView('browser');
    // The frame loads through the host, which turns a redirect to the app into its deep link;
    // the address bar shows the page's own address.
    const src = typeof browser.frame === 'string' ? browser.frame : browser.url;
    const view = showView('browser', 'browser-like', browser.url, () => send({ type: 'browser-close' }), src);
    Object.assign(view.root.style, { left: '0px', top: '0px', width: `${screenSize[0]}px`, height: `${screenSize[1]}px` });
  }

  const CARD_REPORTS = new Set(['payment-success', 'payment-failure', 'optin', 'dismissed']);
  window.addEventListener('message', (e) => {
    const data = e.data;
    if (!data || typeof data !== 'object' || data.source !== 'tovra-card' || typeof data.type !== 'string') return;
    const value = typeof data.value === 'string' ? data.value : null;
    // Only the frames we made speak for the card or the browser; any other window is ignored.
    if (views.card && e.source === views.card.frame.contentWindow && CARD_REPORTS.has(data.type)) {
      send({ type: 'card-report', report: data.type, value });
    } else if (views.browser && e.source === views.browser.frame.contentWindow && data.type === 'deeplink' && value) {
      send({ type: 'deeplink', url: value });
    }
  });

  function receive(message, isSnapshot) {
    if (isSnapshot) {
      nodes.clear();
      screens.replaceChildren();
      raised.replaceChildren();
    }
    if (Array.isArray(message.screen)) {
      const scale = typeof message.uiScale === 'number' && message.uiScale > 0 ? message.uiScale : uiScale;
      const changed = message.screen[0] !== screenSize[0] || message.screen[1] !== screenSize[1] || scale !== uiScale;
      screenSize = message.screen;
      uiScale = scale;
      if (changed || isSnapshot) layout();
    }
    if (Array.isArray(message.styleSheets)) useSheets(message.styleSheets);
    for (const record of message.ui || []) apply(record);
    if ('card' in message) views.cardState = message.card;
    if ('browser' in message) views.browserState = message.browser;
    if (isSnapshot) { netList.replaceChildren(); logList.replaceChildren(); }
    for (const entry of message.net || []) addExchange(entry);
    for (const entry of message.log || []) addLogLine(entry);
    if (isSnapshot || message.net || message.log) showCounts();
    // Drawn again on every message: cheap, and a new screen size moves them too.
    showCard(views.cardState);
    showBrowser(views.browserState);
    lastDraw = { gui: message.gui || [], particles: message.particles || [] };
    draw();
    status.textContent = `live, frame ${message.frame}`;
    status.dataset.state = 'live';
    status.dataset.frame = String(message.frame);
  }

  // --- network panel ------------------------------------------------------------------------
  // Every exchange the app made, as the engine reports it: secrets are masked before they leave
  // the engine, and everything is written as text, never as markup.
  const netList = document.getElementById('net-list');
  const netCount = document.getElementById('net-count');

  function line(text, className) {
    const node = document.createElement('div');
    node.className = className;
    node.textContent = text;
    return node;
  }

  function detail(title, headers, body) {
    const section = document.createElement('section');
    section.append(line(title, 'net-detail-title'));
    const text = headers.map(([name, value]) => `${name}: ${value}`).join('\n') + (body ? `\n\n${body}` : '');
    const pre = document.createElement('pre');
    pre.textContent = text || '(nothing)';
    section.append(pre);
    return section;
  }

  function addExchange(entry) {
    const item = document.createElement('li');
    item.className = 'net-entry';
    item.dataset.result = entry.result;
    const status = entry.result === 'ok' || entry.result === 'http error' ? String(entry.status) : entry.result;
    const summary = line(`${entry.method} ${entry.host}${entry.path}`, 'net-summary');
    const facts = line(`${status} · ${entry.ms} ms · ${entry.sent} B ↑ ${entry.received} B ↓`, 'net-facts');
    const details = document.createElement('div');
    details.className = 'net-details';
    details.hidden = true;
    details.append(detail('Request', entry.requestHeaders, entry.requestBody),
      detail('Response', entry.responseHeaders, entry.responseBody || entry.error));
    item.append(summary, facts, details);
    item.addEventListener('click', () => { details.hidden = !details.hidden; });
    netList.prepend(item);
    while (netList.children.length > 200) netList.lastElementChild.remove();
  }

  // --- log panel ----------------------------------------------------------------------------
  // The app's log lines, newest last as in a console; masked by the engine, written as text.
  const logList = document.getElementById('log-list');
  const logCount = document.getElementById('log-count');

  function addLogLine(entry) {
    const item = document.createElement('li');
    item.className = 'log-entry';
    item.dataset.level = entry.level;
    item.append(line(entry.time, 'log-time'), line(entry.level, 'log-level'), line(entry.text, 'log-text'));
    // Following the newest line unless the reader has scrolled up to an older one.
    const following = logList.scrollTop + logList.clientHeight >= logList.scrollHeight - 4;
    logList.append(item);
    while (logList.children.length > 300) logList.firstElementChild.remove();
    if (following) logList.scrollTop = logList.scrollHeight;
  }

  // An empty panel says what will appear in it.
  function showCounts() {
    netCount.textContent = String(netList.children.length);
    logCount.textContent = String(logList.children.length);
    document.getElementById('network').classList.toggle('has-entries', netList.children.length > 0);
    document.getElementById('log').classList.toggle('has-entries', logList.children.length > 0);
  }

  // A narrow window shows one panel at a time, picked in the bar; the phone makes room for it.
  for (const button of document.querySelectorAll('.panel-toggle')) {
    button.addEventListener('click', () => {
      const wanted = document.body.dataset.panel === button.dataset.panel ? '' : button.dataset.panel;
      if (wanted) document.body.dataset.panel = wanted;
      else delete document.body.dataset.panel;
      for (const other of document.querySelectorAll('.panel-toggle')) {
        other.setAttribute('aria-pressed', String(other.dataset.panel === wanted));
      }
      layout();
    });
  }

  // --- session ------------------------------------------------------------------------------
  // The server streams and takes input only for the page whose address carries this run's
  // secret. An address without it, or one from an earlier run, gets a notice, not a dead phone.
  const session = new URLSearchParams(location.search).get('session') || '';
  const notice = document.getElementById('notice');
  const STALE = 'This preview link is out of date or incomplete. Open the address tovra-demo printed on its '
    + '"Preview:" line: it is new every time tovra-demo starts.';
  const CROWDED = 'Too many preview pages are open at once. Close one of them, then reload this page.';

  function refuse(text) {
    notice.textContent = text;
    notice.hidden = false;
    status.textContent = 'not connected';
    status.dataset.state = 'refused';
  }

  // --- input --------------------------------------------------------------------------------
  function post(body) {
    const headers = { 'Content-Type': 'application/json', 'X-Tovra-Session': session };
    return fetch('/input', { method: 'POST', headers, body });
  }

  function send(event) {
    if (!session) return;
    post(JSON.stringify(event)).catch((e) => console.warn('preview: input not sent', e));
  }

  // The raised popups take clicks as they would have in their screen: a popup over the card
  // holds input until it goes, as it holds the screens' input under it.
  for (const layer of [screens, raised]) {
    layer.addEventListener('click', (e) => {
      const target = e.target.closest('[data-id]');
      if (!target || target.dataset.kind === 'Toggle') return; // toggles report through 'change'
      send({ type: 'click', id: Number(target.dataset.id) });
    });
  }
  screens.addEventListener('change', (e) => {
    const toggle = e.target.closest('[data-kind="Toggle"]');
    if (!toggle) return;
    const wanted = e.target.checked;
    e.target.checked = !!toggle._value; // the engine's record will set it
    send({ type: 'toggle', id: Number(toggle.dataset.id), value: wanted });
  });
  document.addEventListener('keydown', (e) => {
    if (e.repeat) return;
    send({ type: 'key', key: e.key });
  });
  window.addEventListener('resize', layout);
  // Turning the phone: the engine decides whether the app allows it, and the screen size it
  // then reports lays the phone out on its side.
  document.getElementById('rotate')?.addEventListener('click', () => send({ type: 'rotate' }));

  // --- stream -------------------------------------------------------------------------------
  function connect() {
    const events = new EventSource(`/events?session=${encodeURIComponent(session)}`);
    events.addEventListener('snapshot', (e) => receive(JSON.parse(e.data), true));
    events.onmessage = (e) => receive(JSON.parse(e.data), false);
    events.onerror = () => {
      status.textContent = 'connection lost, retrying…';
      status.dataset.state = 'lost';
      if (events.readyState !== EventSource.CLOSED) return;
      // The server answered with something other than a stream, and an event source cannot say
      // what. An empty body tells: /input refuses it as malformed (400) only for a page it admits.
      post('{}').then((answer) => refuse(answer.status === 403 ? STALE : CROWDED))
        .catch((e) => console.warn('preview: the server cannot be asked why it refused the stream', e));
    };
  }

  if (session) connect();
  else refuse(STALE);
  layout();
})();
