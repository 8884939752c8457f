"""Colours as the page's computed style gives them, turned into what the screen
shows: parsing, laying a translucent colour over what is beneath, and the
contrast ratio between two colours (relative luminance of sRGB)."""
import math
import re

NUMBER = r"(-?[\d.]+(?:e-?\d+)?)(%?)"


def _channel(text, percent, scale):
    value = float(text)
    return value / 100 * scale if percent else value


def _encode(linear):
    linear = min(1.0, max(0.0, linear))
    return 12.92 * linear if linear <= 0.0031308 else 1.055 * linear ** (1 / 2.4) - 0.055


def _oklch(lightness, chroma, hue):
    a, b = chroma * math.cos(math.radians(hue)), chroma * math.sin(math.radians(hue))
    l_ = (lightness + 0.3963377774 * a + 0.2158037573 * b) ** 3
    m_ = (lightness - 0.1055613458 * a - 0.0638541728 * b) ** 3
    s_ = (lightness - 0.0894841775 * a - 1.2914855480 * b) ** 3
    linear = (4.0767416621 * l_ - 3.3077115913 * m_ + 0.2309699292 * s_,
              -1.2684380046 * l_ + 2.6097574011 * m_ - 0.3413193965 * s_,
              -0.0041960863 * l_ - 0.7034186147 * m_ + 1.7076147010 * s_)
    return tuple(_encode(c) * 255 for c in linear)


def parse(text):
    """(r, g, b, alpha) with channels 0-255 from rgb(), rgba(), oklch() or color(srgb …)."""
    text = text.strip()
    match = re.fullmatch(r"(rgba?|oklch|color)\((.*)\)", text)
    assert match, "a colour this test can't read: " + text
    kind, body = match.groups()
    if kind == "color":
        assert body.startswith("srgb "), "a colour this test can't read: " + text
        body = body[5:]
    parts = [p for p in re.split(r"[\s,/]+", body) if p]
    values = [re.fullmatch(NUMBER, p).groups() for p in parts]
    alpha = _channel(*values[3], 1) if len(values) > 3 else 1.0
    if kind == "oklch":
        lightness = _channel(*values[0], 1)
        return _oklch(lightness, _channel(*values[1], 0.4), float(values[2][0])) + (alpha,)
    scale = 255 if kind == "color" else 1
    return tuple(_channel(v, p, 255) * (1 if p else scale) for v, p in values[:3]) + (alpha,)


def over(colour, beneath):
    """`colour` (r, g, b, alpha) laid over the opaque `beneath` (r, g, b)."""
    *rgb, alpha = colour
    return tuple(round(alpha * c + (1 - alpha) * b) for c, b in zip(rgb, beneath))


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)
