// The page around the program (quorvelt.js / quorvelt.wasm): the picture,
// the text panel for messages, the program's folder kept in the browser's
// IndexedDB, bringing files in and taking them out, the command-line words
// from ?args=..., and what the page says once the program has ended.
//
// The program speaks to the page through Module.quorvelt (see
// src/platform/platform_web.cpp); window.quorveltPage is the same object,
// for tests.
'use strict';

(function () {
  const FOLDER = '/quorvelt'; // the program's folder, kept in IndexedDB
  const SAMPLE = '/sample';   // the sample universe packed with the page
  const IMAGE_BYTES = 320 * 200 * 4;

  const canvas = document.getElementById('screen');
  const overlay = document.getElementById('overlay');
  const textPanel = document.getElementById('text');
  const hint = document.getElementById('hint');
  const note = document.getElementById('note');
  const fileList = document.getElementById('file-list');
  const storageLine = document.getElementById('storage');
  const context = canvas.getContext('2d', { alpha: false });

  const params = new URLSearchParams(location.search);
  // ?args=200+pixels+400+objects: '+' and blanks part the words. Without
  // ?args, as scripts/run.sh does: situation S when the folder keeps one,
  // else a new universe of 120 pixels and 300 objects.
  const givenWords = params.has('args')
    ? params.get('args').split(/\s+/).filter((w) => w.length > 0)
    : null;
  let words = givenWords || [];
  // ?clock=virtual (tests): the program's clock moves only by its sleeps.
  const virtualClock = params.get('clock') === 'virtual';
  // ?attract=N: after N seconds at the title without a key the folder's
  // ATTRACT.QRF plays behind it (0: never). Anything but a whole number of
  // 0 to 3600 is left aside, with a note in the console, for the default.
  const ATTRACT_DEFAULT = 30;
  let attractSeconds = ATTRACT_DEFAULT;
  if (params.has('attract')) {
    const given = params.get('attract');
    if (/^[0-9]{1,4}$/.test(given) && Number(given) <= 3600) {
      attractSeconds = Number(given);
    } else {
      console.warn('QUORVELT: ?attract=' + given + ' is not a number of seconds from 0 to 3600; the usual ' +
        ATTRACT_DEFAULT + ' are used.');
    }
  }
  // The tab's own title, given back when the program's caption is cleared.
  const pageTitle = document.title;

  const q = {
    state: 'loading',   // loading, running, ended, stopped
    exitCode: null,
    text: '',           // everything the program wrote
    pictureOpen: false,
    keyWait: false,     // a message waits for a key
    framesPainted: 0,
    syncs: 0,           // completed writes of the folder to IndexedDB
    syncPending: false,
    paintQueued: false,
    words: words,
    replayFolder: null, // the scratch folder a replay runs in
    virtualClock: virtualClock,
    attractSeconds: attractSeconds,
    caption: '',        // what the program says in the tab's title (a demo flight)
    overlaySegments: [], // the lines over the picture: [x1, y1, x2, y2] in image pixels
    overlayBackings: [], // dark boxes under them: [x1, y1, x2, y2]
    overlayMarks: [], // the ghost's marker: segments in a colour of its own
  };
  window.quorveltPage = q;

  // Frames the program has shown so far (0 while it loads).
  q.framesShown = () => (q.state === 'loading' ? 0 : Module._web_frames_shown());

  // --- What the program calls ---

  q.showPicture = function (open) {
    q.pictureOpen = open;
    textPanel.hidden = open;
    overlay.hidden = !open;
    if (open) {
      canvas.focus();
    }
    updateHint();
    showText();
  };

  // Paints the program's last image at the next animation frame; later
  // images before then replace it.
  q.paint = function () {
    paintImage = true;
    if (!q.paintQueued) {
      q.paintQueued = true;
      requestAnimationFrame(paintNow);
    }
  };

  // The text panel is drawn again at most once a turn of the browser: a
  // progress line written a hundred times over costs one drawing.
  let textQueued = false;
  q.writeText = function (text) {
    q.text += text;
    if (!textQueued) {
      textQueued = true;
      setTimeout(() => {
        textQueued = false;
        showText();
      }, 0);
    }
  };

  q.toggleFullscreen = function () {
    const frame = document.getElementById('frame');
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (frame.requestFullscreen) {
      frame.requestFullscreen();
    }
  };

  // The program's caption, as the desktop window's title says it after the
  // name; empty gives the page its own title back.
  q.setCaption = function (caption) {
    q.caption = caption;
    document.title = caption === '' ? pageTitle : 'QUORVELT - ' + caption;
    updateHint();
  };

  q.waitingForKey = function (waiting) {
    q.keyWait = waiting;
    updateHint();
  };

  // The lines over the picture, the dark boxes under them and the ghost's
  // marker, from the next painting on: each four numbers a piece, in image
  // pixels.
  function quads(floats) {
    const pieces = [];
    for (let i = 0; i + 3 < floats.length; i += 4) {
      pieces.push([floats[i], floats[i + 1], floats[i + 2], floats[i + 3]]);
    }
    return pieces;
  }
  q.setOverlay = function (segments, backings, marks) {
    q.overlaySegments = quads(segments);
    q.overlayBackings = quads(backings);
    q.overlayMarks = quads(marks);
    overlayStale = true;
    if (!q.paintQueued) {
      q.paintQueued = true;
      requestAnimationFrame(paintNow);
    }
  };

  // Draws the overlay's lines as the desktop window does (its colour, a
  // line of a pixel for every 480 of the picture's width), each on a dark
  // border that keeps it legible on a bright picture.
  let overlayStale = false;
  let paintImage = false;
  function drawOverlay() {
    overlayStale = false;
    const scale = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(overlay.clientWidth * scale));
    const h = Math.max(1, Math.round(overlay.clientHeight * scale));
    if (overlay.width !== w || overlay.height !== h) {
      overlay.width = w;
      overlay.height = h;
    }
    const pen = overlay.getContext('2d');
    pen.clearRect(0, 0, w, h);
    const sx = w / 320;
    const sy = h / 200;
    const thickness = Math.max(1, Math.floor(w / 480));
    const edge = thickness + 2 * Math.max(1, Math.round(thickness / 2));
    pen.lineCap = 'square';
    // As the desktop window: the marker under everything, on a dark edge;
    // then the boxes; then the lines, each on a dark border.
    function stroke(pieces, colour) {
      if (pieces.length === 0) {
        return;
      }
      pen.beginPath();
      for (const [x1, y1, x2, y2] of pieces) {
        pen.moveTo(x1 * sx, y1 * sy);
        pen.lineTo(x2 * sx, y2 * sy);
      }
      pen.strokeStyle = 'rgba(0, 0, 0, 0.75)';
      pen.lineWidth = edge;
      pen.stroke();
      pen.strokeStyle = colour;
      pen.lineWidth = thickness;
      pen.stroke();
    }
    stroke(q.overlayMarks, 'rgb(255, 40, 0)');
    pen.fillStyle = 'rgb(0, 0, 0)';
    for (const [x1, y1, x2, y2] of q.overlayBackings) {
      pen.fillRect(x1 * sx, y1 * sy, (x2 - x1) * sx, (y2 - y1) * sy);
    }
    stroke(q.overlaySegments, 'rgb(150, 255, 210)');
  }
  new ResizeObserver(() => drawOverlay()).observe(overlay);

  function paintNow() {
    q.paintQueued = false;
    if (q.firstPaintMs === undefined) {
      q.firstPaintMs = performance.now(); // since the page's navigation began
    }
    if (overlayStale) {
      drawOverlay();
    }
    if (!paintImage) {
      return;
    }
    paintImage = false;
    const from = Module._web_paint_image();
    if (from === 0) {
      return; // the canvas shows it already
    }
    // Straight from the program's memory, one copy (into the canvas).
    context.putImageData(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, from, IMAGE_BYTES), 320, 200),
      0, 0);
    q.framesPainted++;
  }

  // --- What the page shows ---

  // The program's text as a terminal shows it: a carriage return goes back
  // to the start of the line, and what follows writes over it.
  function terminal(raw) {
    const lines = [''];
    let column = 0;
    for (const c of raw) {
      if (c === '\n') {
        lines.push('');
        column = 0;
      } else if (c === '\r') {
        column = 0;
      } else {
        const line = lines[lines.length - 1];
        lines[lines.length - 1] = line.slice(0, column) + c + line.slice(column + 1);
        column++;
      }
    }
    return lines.join('\n');
  }

  function showText() {
    let lines = terminal(q.text);
    if (q.state === 'ended' || q.state === 'stopped') {
      if (lines.length > 0 && !lines.endsWith('\n')) {
        lines += '\n';
      }
      lines += q.state === 'ended' && q.exitCode === 0
        ? '\nThe flight has ended.'
        : '\nThe program stopped' + (q.exitCode !== null ? ' (exit code ' + q.exitCode + ').' : '.');
    }
    textPanel.textContent = lines;
    if (q.state === 'ended' || q.state === 'stopped') {
      const again = document.createElement('button');
      again.type = 'button';
      again.textContent = 'Fly again';
      again.addEventListener('click', restart);
      textPanel.appendChild(document.createElement('br'));
      textPanel.appendChild(again);
    }
  }

  function updateHint() {
    let html;
    if (q.state === 'loading') {
      html = 'Loading…';
    } else if (q.state !== 'running') {
      html = 'Bring a world or a situation, or fly again.';
    } else if (!q.pictureOpen) {
      html = q.keyWait ? 'Press a key to go on.' : '';
    } else if (q.caption !== '') {
      // The program gives a caption only to a flight played for show.
      html = 'A demo flight: any key, or a click on the picture, returns to the title.';
    } else if (document.pointerLockElement === canvas) {
      html = 'The mouse steers. <kbd>Esc</kbd> lets the mouse go; ' +
        '<kbd>Esc</kbd> again ends the flight.';
    } else {
      html = 'Click the picture to steer with the mouse. <kbd>Esc</kbd> ends the flight.';
    }
    hint.innerHTML = html;
  }
  document.addEventListener('pointerlockchange', updateHint);

  // Leaving the page (closing the tab, Back, Alt+Left, a reload) while the
  // user flies throws the flight away: the browser asks first. A flight
  // played for show, a replay, and a program that has ended lose nothing.
  const replaying = words.includes('--play');
  let flownByUser = false;   // a key or a click on the picture since the program began
  let leaving = false;       // the page's own restart, asked for by the user
  q.flightUnderWay = () => q.state === 'running' && q.pictureOpen && q.caption === '' && flownByUser &&
    !replaying && !leaving;
  document.addEventListener('keydown', () => { flownByUser = q.state === 'running' || flownByUser; }, true);
  canvas.addEventListener('mousedown', () => { flownByUser = q.state === 'running' || flownByUser; }, true);
  window.addEventListener('beforeunload', (e) => {
    if (q.flightUnderWay()) {
      e.preventDefault();
      e.returnValue = '';
    }
  });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // --- The program's folder ---

  function isFile(path) {
    try {
      return Module.FS.isFile(Module.FS.stat(path).mode);
    } catch (e) {
      return false;
    }
  }

  function folderNames() {
    return Module.FS.readdir(FOLDER).filter((n) => isFile(FOLDER + '/' + n));
  }

  // The file of the folder named `name` without regard to case, or null.
  function sameName(name) {
    const upper = name.toUpperCase();
    return folderNames().find((n) => n.toUpperCase() === upper) || null;
  }

  // The folder is kept in IndexedDB file by file, in IDBFS's own database
  // and format (the folder is loaded by IDBFS before the program starts):
  // every tab of the browser writes only the files it changed and removes
  // only those it removed, so that two tabs never lose each other's files,
  // and tells the others through a BroadcastChannel, which load what was
  // written and drop what was removed.
  const DB_NAME = FOLDER;            // IDBFS names the database by the mount point
  const DB_VERSION = 21;
  const DB_STORE = 'FILE_DATA';
  const dirty = new Set();           // paths whose kept copy is out of date
  const tabId = Math.random().toString(36).slice(2);
  const others = typeof BroadcastChannel === 'function' ? new BroadcastChannel('quorvelt-folder') : null;
  let database = null;
  let fromOthers = false;            // a change another tab made, not to be sent back

  function openDatabase() {
    if (database !== null) {
      return Promise.resolve(database);
    }
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(DB_NAME, DB_VERSION);
      request.onupgradeneeded = () => {
        const db = request.result;
        const store = db.objectStoreNames.contains(DB_STORE)
          ? request.transaction.objectStore(DB_STORE)
          : db.createObjectStore(DB_STORE);
        if (!store.indexNames.contains('timestamp')) {
          store.createIndex('timestamp', 'timestamp', { unique: false });
        }
      };
      request.onsuccess = () => {
        database = request.result;
        // A newer page in another tab may upgrade the database.
        database.onversionchange = () => {
          database.close();
          database = null;
        };
        resolve(database);
      };
      request.onerror = () => reject(request.error);
    });
  }

  function changed(path) {
    if (fromOthers) {
      return;
    }
    dirty.add(path);
    scheduleSync();
  }

  // Writes the changed files (and removes the removed ones) in one
  // transaction, the files' contents as they are now.
  function writeChanged(db) {
    const paths = Array.from(dirty);
    dirty.clear();
    const written = [];
    const removed = [];
    return new Promise((resolve, reject) => {
      const transaction = db.transaction([DB_STORE], 'readwrite');
      const store = transaction.objectStore(DB_STORE);
      for (const path of paths) {
        if (isFile(path)) {
          const stat = Module.FS.stat(path);
          store.put({ timestamp: stat.mtime, mode: stat.mode, contents: Module.FS.readFile(path) }, path);
          written.push(path);
        } else {
          store.delete(path);
          removed.push(path);
        }
      }
      transaction.oncomplete = () => resolve({ written, removed });
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error || new Error('the write was stopped'));
    });
  }

  // Writes the changed files after the program's turn (a save is written to
  // a temporary file and renamed over the old one before the program gives
  // the browser a turn), one write at a time.
  let syncAgain = false;
  function scheduleSync() {
    if (q.syncPending) {
      syncAgain = true;
      return;
    }
    q.syncPending = true;
    setTimeout(() => {
      openDatabase()
        .then(writeChanged)
        .then((done) => {
          if (others !== null && (done.written.length > 0 || done.removed.length > 0)) {
            others.postMessage({ from: tabId, written: done.written, removed: done.removed });
          }
        })
        .catch((err) => {
          note.textContent = 'Could not keep the files in the browser: ' + err;
        })
        .finally(() => {
          q.syncs++;
          q.syncPending = false;
          listFiles();
          if (syncAgain || dirty.size > 0) {
            syncAgain = false;
            scheduleSync();
          }
        });
    }, 0);
  }

  // What another tab wrote or removed: its files come into this tab's
  // folder (a file this tab changed and has not written yet stays its own).
  function readKept(db, paths) {
    return new Promise((resolve, reject) => {
      const transaction = db.transaction([DB_STORE], 'readonly');
      const store = transaction.objectStore(DB_STORE);
      const entries = {};
      for (const path of paths) {
        const request = store.get(path);
        request.onsuccess = () => { entries[path] = request.result; };
      }
      transaction.oncomplete = () => resolve(entries);
      transaction.onerror = () => reject(transaction.error);
    });
  }

  function takeOthers(message) {
    if (!Module.FS || message.from === tabId) {
      return;
    }
    const mine = (path) => typeof path === 'string' && path.startsWith(FOLDER + '/') && !dirty.has(path);
    const removed = message.removed.filter(mine);
    const written = message.written.filter(mine);
    fromOthers = true;
    try {
      for (const path of removed) {
        if (isFile(path)) {
          Module.FS.unlink(path);
        }
      }
    } finally {
      fromOthers = false;
    }
    openDatabase().then((db) => readKept(db, written)).then((entries) => {
      fromOthers = true;
      try {
        for (const path of written) {
          const entry = entries[path];
          if (!entry || !entry.contents || dirty.has(path)) {
            continue;
          }
          Module.FS.writeFile(path, entry.contents);
          Module.FS.utime(path, entry.timestamp, entry.timestamp);
        }
      } finally {
        fromOthers = false;
      }
      listFiles();
    }).catch((err) => {
      note.textContent = 'Could not read the files another tab kept: ' + err;
    });
  }
  if (others !== null) {
    others.onmessage = (e) => takeOthers(e.data);
  }

  // A tab that missed the others' news (frozen in the background, or
  // brought back by Back from the browser's cache) looks, when it is shown
  // again, for files kept since with another time than its own copies'.
  function catchUp() {
    if (!Module.FS || q.state === 'loading') {
      return;
    }
    openDatabase().then((db) => new Promise((resolve, reject) => {
      const transaction = db.transaction([DB_STORE], 'readonly');
      const request = transaction.objectStore(DB_STORE).index('timestamp').openKeyCursor();
      const newer = [];
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) {
          return;
        }
        const path = cursor.primaryKey;
        if (typeof path === 'string' && path.startsWith(FOLDER + '/') && !dirty.has(path) &&
            (!isFile(path) || Module.FS.stat(path).mtime.getTime() !== cursor.key.getTime())) {
          newer.push(path);
        }
        cursor.continue();
      };
      transaction.oncomplete = () => resolve(newer);
      transaction.onerror = () => reject(transaction.error);
    })).then((newer) => {
      if (newer.length > 0) {
        takeOthers({ from: '', written: newer, removed: [] });
      }
    }).catch(() => {});
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') {
      catchUp();
    }
  });
  window.addEventListener('pageshow', (e) => {
    if (e.persisted) {
      catchUp();
    }
  });

  function watchWrites() {
    const FS = Module.FS;
    const full = (path) => (typeof path === 'string' && !path.startsWith('/') ? FS.cwd() + '/' + path : path);
    const inFolder = (path) => typeof path === 'string' && path.startsWith(FOLDER + '/');
    const close = FS.close;
    FS.close = function (stream) {
      const result = close.apply(this, arguments);
      if (stream && inFolder(stream.path) && (stream.flags & 3) !== 0) {
        changed(stream.path);
      }
      return result;
    };
    for (const name of ['rename', 'unlink']) {
      const original = FS[name];
      FS[name] = function () {
        const result = original.apply(this, arguments);
        // rename(old, new): both paths change.
        for (const path of Array.from(arguments).slice(0, name === 'rename' ? 2 : 1).map(full)) {
          if (inFolder(path)) {
            changed(path);
          }
        }
        return result;
      };
    }
  }

  // The sample universe's files that the folder lacks (a world writer's own
  // PIXELS.DEF stays).
  function copySample() {
    for (const name of Module.FS.readdir(SAMPLE)) {
      if (isFile(SAMPLE + '/' + name) && sameName(name) === null) {
        Module.FS.writeFile(FOLDER + '/' + name, Module.FS.readFile(SAMPLE + '/' + name));
        dirty.add(FOLDER + '/' + name);
      }
    }
  }

  // A replay (--play NAME of a recording in the folder) runs in a scratch
  // copy of the folder that holds the recording and the files it was made
  // with, so that a save or a file brought in since does not stop it. What
  // the replay writes stays in the copy. Returns the folder to run in.
  const REPLAY = '/replay';
  function replayFolder() {
    const at = words.indexOf('--play');
    const name = at >= 0 && at + 1 < words.length ? words[at + 1] : '';
    const found = /^[^/\\]+$/.test(name) ? sameName(name) : null;
    if (found === null) {
      return FOLDER; // no recording of the folder: the program says so
    }
    const listed = Module.ccall('web_recorded_files', 'string', ['string'], [FOLDER + '/' + found]);
    if (!listed.startsWith('ok\n')) {
      return FOLDER;
    }
    Module.FS.mkdir(REPLAY);
    const copy = (n) => Module.FS.writeFile(REPLAY + '/' + n, Module.FS.readFile(FOLDER + '/' + n));
    copy(found);
    for (const recorded of listed.slice(3).split('\n')) {
      const here = recorded !== '' ? sameName(recorded) : null;
      if (here !== null && here !== found) {
        copy(here);
      }
    }
    q.replayFolder = REPLAY;
    return REPLAY;
  }

  // Files the program writes first, then the world's.
  function fileOrder(name) {
    return /\.(DEF|ATM)$/i.test(name) ? 1 : 0;
  }

  function sizeText(bytes) {
    if (bytes < 1024) {
      return bytes + ' bytes';
    }
    if (bytes < 1024 * 1024) {
      return (bytes / 1024).toFixed(1) + ' KB';
    }
    if (bytes < 1024 * 1024 * 1024) {
      return (bytes / 1024 / 1024).toFixed(1) + ' MB';
    }
    return (bytes / 1024 / 1024 / 1024).toFixed(2) + ' GB';
  }

  // Each file of the folder: a button that downloads it and one that
  // removes it from the browser; under them what the folder takes.
  function listFiles() {
    if (!Module.FS) {
      return;
    }
    const names = folderNames().sort((a, b) => fileOrder(a) - fileOrder(b) || a.localeCompare(b));
    fileList.textContent = '';
    let total = 0;
    for (const name of names) {
      const size = Module.FS.stat(FOLDER + '/' + name).size;
      total += size;
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = name;
      button.title = 'Download ' + name + ' (' + sizeText(size) + ')';
      button.addEventListener('click', () => download(name));
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'remove';
      remove.textContent = '\u00d7';
      remove.title = 'Remove ' + name + ' from the browser';
      remove.setAttribute('aria-label', remove.title);
      remove.addEventListener('click', () => removeFile(name));
      item.appendChild(button);
      item.appendChild(remove);
      fileList.appendChild(item);
    }
    q.folderBytes = total;
    storageLine.textContent = names.length + ' files, ' + sizeText(total) + ' kept in this browser';
    if (navigator.storage && navigator.storage.estimate) {
      navigator.storage.estimate().then((e) => {
        if (e && e.usage !== undefined && e.quota) {
          storageLine.textContent = names.length + ' files, ' + sizeText(total) + ' kept in this browser (' +
            sizeText(e.usage) + ' of the ' + sizeText(e.quota) + ' it allows this page)';
        }
      }).catch(() => {});
    }
  }

  // Removes a file from the folder (and the browser's keeping of it, in
  // every tab); the note under the picture offers to bring it back while
  // the page is open. A file of the sample world comes back at the next
  // start.
  function removeFile(name) {
    const path = FOLDER + '/' + name;
    if (!isFile(path)) {
      return;
    }
    const bytes = Module.FS.readFile(path);
    Module.FS.unlink(path);
    listFiles();
    note.textContent = 'Removed ' + name + '. ';
    const undo = document.createElement('button');
    undo.type = 'button';
    undo.textContent = 'Bring it back';
    undo.addEventListener('click', () => {
      if (sameName(name) === null) {
        Module.FS.writeFile(path, bytes);
      }
      note.textContent = 'Brought ' + name + ' back.';
      listFiles();
    });
    note.appendChild(undo);
  }

  function download(name) {
    const bytes = Module.FS.readFile(FOLDER + '/' + name);
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // Copies files from the user's disk into the folder.
  async function bringFiles(files) {
    if (!Module.FS || q.state === 'loading') {
      note.textContent = 'Wait until the program has loaded.';
      return;
    }
    const copied = [];
    const refused = [];
    for (const file of Array.from(files)) {
      const name = file.name;
      if (!/^[A-Za-z0-9_.\-]{1,64}$/.test(name) || name.startsWith('.')) {
        refused.push(name);
        continue;
      }
      const bytes = new Uint8Array(await file.arrayBuffer());
      const old = sameName(name);
      if (old !== null) {
        Module.FS.unlink(FOLDER + '/' + old);
      }
      Module.FS.writeFile(FOLDER + '/' + name, bytes);
      copied.push(name);
    }
    scheduleSync();
    listFiles();
    let text = '';
    if (copied.length > 0) {
      text += 'Copied ' + copied.join(', ') + '. Restart to fly with them' +
        (givenWords !== null ? '' : ' (a situation: add ?args=<letter> to the address)') + '.';
    }
    if (refused.length > 0) {
      text += ' Not copied (names of letters, digits, . _ - only): ' + refused.join(', ') + '.';
    }
    note.textContent = text;
  }

  document.getElementById('upload').addEventListener('change', (e) => {
    bringFiles(e.target.files);
    e.target.value = '';
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (e.dataTransfer && e.dataTransfer.files.length > 0) {
      bringFiles(e.dataTransfer.files);
    }
  });

  // Restarts once the folder is kept.
  function restart() {
    leaving = true;
    const reload = () => {
      if (q.syncPending) {
        setTimeout(reload, 20);
      } else {
        location.reload();
      }
    };
    reload();
  }
  document.getElementById('restart').addEventListener('click', restart);
  document.getElementById('sample').addEventListener('click', () => {
    if (!Module.FS || q.state === 'loading') {
      return;
    }
    for (const name of folderNames()) {
      if (/^PIXELS\.DEF$/i.test(name) || /\.ATM$/i.test(name)) {
        Module.FS.unlink(FOLDER + '/' + name);
      }
    }
    restart();
  });

  // --- Starting and ending ---

  function ended(code) {
    q.exitCode = code;
    q.state = 'ended';
    q.pictureOpen = false;
    textPanel.hidden = false;
    if (document.pointerLockElement) {
      document.exitPointerLock();
    }
    showText();
    updateHint();
  }

  function stopped(error) {
    if (q.state === 'ended' || q.state === 'stopped') {
      return;
    }
    q.state = 'stopped';
    q.text += (q.text.length > 0 ? '\n' : '') + 'Error: ' + error;
    textPanel.hidden = false;
    showText();
    updateHint();
  }

  // Runs main(argc, argv) with the words of ?args=; the promise ends with
  // the program.
  // The page's folder is the only place its files can be taken from: a
  // recording named outside it could never be downloaded.
  function refusedWords() {
    const at = words.indexOf('--record');
    if (at >= 0 && at + 1 < words.length && /[\/\\]/.test(words[at + 1])) {
      return 'QUORVELT: --record ' + words[at + 1] + ': the page keeps its files in its own folder only; ' +
        'give a name without a folder (--record ' + words[at + 1].split(/[\/\\]/).pop() + ').\n';
    }
    return null;
  }

  function startProgram() {
    const refused = refusedWords();
    if (refused !== null) {
      q.text = refused;
      textPanel.textContent = '';
      ended(2);
      return;
    }
    const argv = ['quorvelt'].concat(words);
    const pointers = argv.map((word) => {
      const n = Module.lengthBytesUTF8(word) + 1;
      const p = Module._malloc(n);
      Module.stringToUTF8(word, p, n);
      return p;
    });
    const array = Module._malloc(4 * (pointers.length + 1));
    pointers.forEach((p, i) => { Module.HEAPU32[(array >> 2) + i] = p; });
    Module.HEAPU32[(array >> 2) + pointers.length] = 0;
    q.state = 'running';
    textPanel.textContent = '';
    updateHint();
    Module.ccall('main', 'number', ['number', 'number'], [pointers.length, array], { async: true })
      .then(ended, stopped);
  }

  window.Module = {
    quorvelt: q,
    preRun: [function () {
      // The folder comes back from IndexedDB before the program starts.
      Module.FS.mkdir(FOLDER);
      Module.FS.mount(Module.FS.filesystems.IDBFS, {}, FOLDER);
      Module.addRunDependency('folder');
      Module.FS.syncfs(true, (err) => {
        if (err) {
          note.textContent = 'The browser keeps no files here (' + err + '): saves last until the page closes.';
        }
        Module.removeRunDependency('folder');
      });
    }],
    onRuntimeInitialized: function () {
      copySample();
      if (givenWords === null) {
        words = sameName('QUORVELT.SIT') !== null ? ['S'] : ['120', 'pixels', '300', 'objects'];
        q.words = words;
      }
      Module.FS.chdir(replayFolder());
      watchWrites();
      scheduleSync();
      listFiles();
      startProgram();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => stopped(what),
  };

  updateHint();
  if ('serviceWorker' in navigator) {
    // Keeps the page's files for a visit without the network.
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
})();
