"""A small client of the Chrome DevTools protocol over its WebSocket, with
nothing but Python's standard library, and a headless Chromium to drive.

    with Chromium() as browser:
        page = browser.new_page()
        page.navigate("http://127.0.0.1:8000/")
        page.evaluate("document.title")
"""
import base64
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.parse

CHROMIUM = os.environ.get("QUORVELT_CHROMIUM", "/usr/bin/chromium")


class CdpError(Exception):
    pass


class WebSocket:
    """A client WebSocket (RFC 6455): text frames out, masked; frames in."""

    def __init__(self, url, timeout=60.0):
        parts = urllib.parse.urlparse(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET {parts.path} HTTP/1.1\r\nHost: {parts.hostname}:{parts.port}\r\n"
                   "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                   f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise CdpError("the DevTools socket closed during the handshake")
            head += chunk
        head, self.buffer = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise CdpError("no WebSocket upgrade: " + head.decode(errors="replace"))

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(max(65536, n - len(self.buffer)))
            if not chunk:
                raise CdpError("the DevTools socket closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def send(self, text):
        payload = text.encode()
        header = bytearray([0x81])
        n = len(payload)
        if n < 126:
            header.append(0x80 | n)
        elif n < 65536:
            header.append(0x80 | 126)
            header += struct.pack(">H", n)
        else:
            header.append(0x80 | 127)
            header += struct.pack(">Q", n)
        mask = os.urandom(4)
        header += mask
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(bytes(header) + masked)

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            opcode = b0 & 0x0F
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(n)
            if opcode == 0x8:
                raise CdpError("the DevTools socket was closed by the browser")
            if opcode == 0x9:  # ping
                continue
            message += payload
            if b0 & 0x80:
                return message.decode()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Connection:
    """Commands and their answers; events are kept for wait_event."""

    def __init__(self, url):
        self.ws = WebSocket(url)
        self.next_id = 0
        self.answers = {}
        self.events = []
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self._read_loop, daemon=True)
        self.closed = None
        self.sending = threading.Lock()
        # Sessions whose "leave this page?" questions are answered yes (a
        # test navigating on from a flight under way).
        self.leave_without_asking = set()
        self.reader.start()

    def _read_loop(self):
        try:
            while True:
                message = json.loads(self.ws.receive())
                if (message.get("method") == "Page.javascriptDialogOpening" and
                        message["params"].get("type") == "beforeunload" and
                        message.get("sessionId") in self.leave_without_asking):
                    self._post("Page.handleJavaScriptDialog", {"accept": True}, message["sessionId"])
                with self.lock:
                    if "id" in message:
                        self.answers[message["id"]] = message
                    else:
                        self.events.append(message)
                    self.lock.notify_all()
        except Exception as e:  # the browser went away
            with self.lock:
                self.closed = e
                self.lock.notify_all()

    def _post(self, method, params, session):
        """Sends a command; its number (the answer is kept under it)."""
        with self.lock:
            self.next_id += 1
            number = self.next_id
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        with self.sending:
            self.ws.send(json.dumps(message))
        return number

    def send(self, method, params=None, session=None, timeout=60.0):
        number = self._post(method, params, session)
        deadline = time.monotonic() + timeout
        with self.lock:
            while number not in self.answers:
                if self.closed is not None:
                    raise CdpError(f"{method}: connection lost ({self.closed})")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise CdpError(f"{method}: no answer in {timeout} s")
                self.lock.wait(left)
            answer = self.answers.pop(number)
        if "error" in answer:
            raise CdpError(f"{method}: {answer['error']}")
        return answer.get("result", {})

    def wait_event(self, method, session=None, timeout=30.0, since=0):
        """The first event `method` at or after index `since`; its index."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for i in range(since, len(self.events)):
                    e = self.events[i]
                    if e.get("method") == method and (session is None or e.get("sessionId") == session):
                        return e, i
                left = deadline - time.monotonic()
                if left <= 0 or self.closed is not None:
                    raise CdpError(f"no {method} event in {timeout} s")
                self.lock.wait(left)

    def event_count(self):
        with self.lock:
            return len(self.events)


# Keys by KeyboardEvent.code: key name and Windows virtual key code.
KEYS = {
    "Space": (" ", 32), "Enter": ("Enter", 13), "Escape": ("Escape", 27),
    "ShiftLeft": ("Shift", 16), "ShiftRight": ("Shift", 16), "CapsLock": ("CapsLock", 20),
    "ScrollLock": ("ScrollLock", 145), "NumLock": ("NumLock", 144),
    "F1": ("F1", 112), "F2": ("F2", 113), "F3": ("F3", 114), "F4": ("F4", 115),
    "F5": ("F5", 116), "F6": ("F6", 117), "F8": ("F8", 119), "F12": ("F12", 123),
    "ArrowUp": ("ArrowUp", 38), "ArrowDown": ("ArrowDown", 40),
    "ArrowLeft": ("ArrowLeft", 37), "ArrowRight": ("ArrowRight", 39),
    "PageUp": ("PageUp", 33), "PageDown": ("PageDown", 34),
}
for _c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ":
    KEYS["Key" + _c] = (_c.lower(), ord(_c))
for _d in "0123456789":
    KEYS["Digit" + _d] = (_d, ord(_d))

SHIFT = 8
CTRL = 2
ALT = 1


class Page:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.conn = browser.conn
        self.target = target
        self.session = session
        self.send("Page.enable")
        self.send("Runtime.enable")

    def send(self, method, params=None, timeout=60.0):
        return self.conn.send(method, params, session=self.session, timeout=timeout)

    def navigate(self, url, timeout=30.0):
        """Goes to `url`, leaving a flight under way without a question."""
        self._leave("Page.navigate", {"url": url}, timeout)

    def reload(self, timeout=30.0):
        self._leave("Page.reload", {"ignoreCache": False}, timeout)

    def _leave(self, method, params, timeout):
        since = self.conn.event_count()
        self.conn.leave_without_asking.add(self.session)
        try:
            self.send(method, params)
            self.conn.wait_event("Page.loadEventFired", self.session, timeout, since)
        finally:
            self.conn.leave_without_asking.discard(self.session)

    def evaluate(self, expression, timeout=60.0):
        result = self.send("Runtime.evaluate", {
            "expression": expression, "returnByValue": True, "awaitPromise": True,
        }, timeout=timeout)
        if "exceptionDetails" in result:
            raise CdpError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30.0, poll=0.02):
        """Polls until `expression` is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise CdpError(f"waited {timeout} s for {expression}")
            time.sleep(poll)

    def key(self, code, modifiers=0, down=True, up=True):
        key, vk = KEYS[code]
        location = 2 if code.endswith("Right") and code.startswith("Shift") else (
            1 if code.startswith("Shift") else 0)
        params = {"code": code, "key": key, "windowsVirtualKeyCode": vk,
                  "nativeVirtualKeyCode": vk, "modifiers": modifiers, "location": location}
        if down:
            self.send("Input.dispatchKeyEvent", dict(params, type="rawKeyDown"))
        if up:
            self.send("Input.dispatchKeyEvent", dict(params, type="keyUp"))

    def set_files(self, selector, paths):
        found = self.send("Runtime.evaluate", {"expression": f"document.querySelector({json.dumps(selector)})"})
        object_id = found["result"]["objectId"]
        self.send("DOM.setFileInputFiles", {"files": [str(p) for p in paths], "objectId": object_id})


class Chromium:
    """A headless Chromium with a fresh profile, ended with the block."""

    def __init__(self, extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="quorvelt-chromium-")
        args = [CHROMIUM, "--headless=new", "--disable-gpu", "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-extensions",
                "--disable-features=Translate,MediaRouter",
                "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
                f"--user-data-dir={self.profile}", "--window-size=1100,900"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args += list(extra_args)
        args.append("about:blank")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        url = None
        deadline = time.monotonic() + 30
        lines = []
        while time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            lines.append(line)
            m = re.search(r"DevTools listening on (ws://\S+)", line)
            if m:
                url = m.group(1)
                break
        if url is None:
            self.close()
            raise CdpError("Chromium did not start:\n" + "".join(lines[-20:]))
        # Keep reading its messages so that it never blocks on a full pipe.
        threading.Thread(target=self._drain, daemon=True).start()
        self.conn = Connection(url)

    def _drain(self):
        for _ in self.process.stderr:
            pass

    def new_page(self, url="about:blank", new_window=False):
        """A new tab; in a window of its own with `new_window`, so that it
        stays visible (painted, its timers unthrottled) beside the others."""
        target = self.conn.send("Target.createTarget", {"url": url, "newWindow": new_window})["targetId"]
        session = self.conn.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, target, session)

    def pids(self):
        """The browser's process and all of its descendants."""
        found = [self.process.pid]
        changed = True
        while changed:
            changed = False
            for entry in os.listdir("/proc"):
                if not entry.isdigit() or int(entry) in found:
                    continue
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) in found:
                    found.append(int(entry))
                    changed = True
        return found

    def cpu_seconds(self):
        """User and system CPU time of the browser's processes so far."""
        ticks = os.sysconf("SC_CLK_TCK")
        total = 0
        for pid in self.pids():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])
            except OSError:
                pass
        return total / ticks

    def close(self):
        if getattr(self, "conn", None) is not None:
            self.conn.ws.close()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Server:
    """python3 -m http.server on 127.0.0.1 at a free port, serving `root`."""

    def __init__(self, root, port=0):
        if port == 0:
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                port = s.getsockname()[1]
        self.port = port
        self.root = root
        self.process = subprocess.Popen(
            ["python3", "-m", "http.server", str(port), "--bind", "127.0.0.1"], cwd=root,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise CdpError("the web server did not start")

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/"

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
