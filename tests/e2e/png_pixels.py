"""Reads the pixels of a WebDriver screenshot (an 8-bit RGB or RGBA PNG, not
interlaced), so that a page test can look at what was really drawn."""
import struct
import zlib


def _unfilter(kind, row, previous, step):
    out = bytearray(row)
    for i in range(len(out)):
        left = out[i - step] if i >= step else 0
        up = previous[i]
        upper_left = previous[i - step] if i >= step else 0
        if kind == 1:
            out[i] = (out[i] + left) & 0xFF
        elif kind == 2:
            out[i] = (out[i] + up) & 0xFF
        elif kind == 3:
            out[i] = (out[i] + (left + up) // 2) & 0xFF
        elif kind == 4:
            guess = left + up - upper_left
            near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - upper_left), 2, upper_left))
            out[i] = (out[i] + near[2]) & 0xFF
    return out


class Picture:
    def __init__(self, png):
        assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
        at, data = 8, b""
        while at < len(png):
            length, kind = struct.unpack(">I4s", png[at:at + 8])
            body = png[at + 8:at + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
                assert depth == 8 and colour in (2, 6) and not interlace, "an unexpected PNG layout"
                self.step = 3 if colour == 2 else 4
            elif kind == b"IDAT":
                data += body
            at += 12 + length
        self._raw = zlib.decompress(data)
        self._stride = self.width * self.step
        self._rows = []  # unfiltered on demand: each row needs the one above it

    def _row(self, y):
        while len(self._rows) <= y:
            n = len(self._rows)
            start = n * (self._stride + 1)
            previous = self._rows[-1] if self._rows else bytearray(self._stride)
            self._rows.append(_unfilter(self._raw[start], self._raw[start + 1:start + 1 + self._stride], previous,
                                        self.step))
        return self._rows[y]

    def rgb(self, x, y):
        at = x * self.step
        return tuple(self._row(y)[at:at + 3])
