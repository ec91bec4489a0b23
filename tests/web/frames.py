"""Frames to compare: the native runner's palette PNGs, read with nothing but
Python's standard library, and the page's shown image."""
import base64
import struct
import zlib


def widen(six_bits):
    """A palette component widened from 6 to 8 bits, as both backends do."""
    return ((six_bits & 63) * 255 + 31) // 63


def read_palette_png(path):
    """(indices: bytes of width*height, palette: list of (r, g, b), width, height)
    of an 8-bit palette PNG without interlace."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos = 8
    idat = b""
    palette = []
    width = height = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 3 or interlace != 0:
                raise ValueError(f"{path}: not an 8-bit palette PNG")
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    rows = []
    previous = bytearray(width)
    stride = width + 1
    for y in range(height):
        kind = raw[y * stride]
        line = bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(width):
            a = line[x - 1] if x > 0 else 0
            b = previous[x]
            c = previous[x - 1] if x > 0 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        rows.append(bytes(line))
        previous = line
    return b"".join(rows), palette, width, height


# Reads the page's last shown image (palette indices), its palette (6-bit
# components) and the canvas's pixels (RGBA), all base64: at an animation
# frame in which the canvas has been painted with the last shown image.
PAGE_FRAME_JS = """new Promise((resolve) => {
  const b64 = (bytes) => {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  };
  const read = () => {
    const image = Module.HEAPU8.slice(Module._web_shown_image(), Module._web_shown_image() + 64000);
    const palette = Module.HEAPU8.slice(Module._web_shown_palette(), Module._web_shown_palette() + 768);
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    return {image: b64(image), palette: b64(palette), rgba: b64(new Uint8Array(rgba.buffer)),
            frames: Module._web_frames_shown()};
  };
  // The page paints at an animation frame, in the callback asked for first.
  const attempt = () => {
    if (quorveltPage.paintQueued) {
      requestAnimationFrame(attempt);
    } else {
      resolve(read());
    }
  };
  attempt();
})"""


def page_frame(page):
    """The page's last shown frame: (indices, palette of 6-bit triples,
    canvas RGBA, frames shown)."""
    v = page.evaluate(PAGE_FRAME_JS)
    palette6 = base64.b64decode(v["palette"])
    return (base64.b64decode(v["image"]),
            [tuple(palette6[i:i + 3]) for i in range(0, 768, 3)],
            base64.b64decode(v["rgba"]), v["frames"])


def compare(native_png, page_state):
    """Differences between a native frame and the page's, as text ('' when
    equal byte for byte): the indices, the palette widened, and the canvas's
    RGB against the native image coloured by the native palette."""
    indices, palette, width, height = read_palette_png(native_png)
    page_indices, page_palette6, rgba, _ = page_state
    problems = []
    if (width, height) != (320, 200):
        problems.append(f"native frame is {width}x{height}")
    if indices != page_indices:
        n = sum(1 for a, b in zip(indices, page_indices) if a != b)
        problems.append(f"{n} palette indices differ")
    used = set(indices)
    page_palette = [tuple(widen(c) for c in entry) for entry in page_palette6]
    bad = [i for i in used if i >= len(palette) or palette[i] != page_palette[i]]
    if bad:
        problems.append(f"{len(bad)} palette entries in use differ (first {bad[0]})")
    wrong = 0
    for i, index in enumerate(indices):
        r, g, b = palette[index] if index < len(palette) else (-1, -1, -1)
        if rgba[4 * i:4 * i + 4] != bytes([r & 255, g & 255, b & 255, 255]):
            wrong += 1
    if wrong:
        problems.append(f"{wrong} canvas pixels differ from the native colours")
    return "; ".join(problems)


def write_palette_png(path, indices, palette, width=320, height=200):
    """Writes an 8-bit palette PNG (palette: 8-bit (r, g, b) triples)."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + indices[y * width:(y + 1) * width] for y in range(height))
    data = (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
            chunk(b"PLTE", b"".join(bytes(c) for c in palette)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)
