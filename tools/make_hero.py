#!/usr/bin/python3
"""Draws the Home slideshow's three pictures (original art, made here from
shapes and gradients) into ui/hero as 1600 x 675 progressive JPEGs. Run by hand
when the art changes; the results are committed. Needs python3-pil (Pillow 9)."""
import math
import os
import random

from PIL import Image, ImageDraw, ImageFilter

W, H = 1600, 675
SCALE = 2  # drawn at twice the size, then reduced: smooth edges
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "hero")
MAX_BYTES = 150 * 1024


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def gradient(size, stops):
    """A vertical gradient through (position, colour) stops."""
    width, height = size
    column = Image.new("RGB", (1, height))
    for y in range(height):
        t = y / (height - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                column.putpixel((0, y), lerp(c0, c1, (t - p0) / (p1 - p0 or 1)))
                break
    return column.resize((width, height))


def hills(draw, base, amplitude, waves, colour, seed, width, height):
    rng = random.Random(seed)
    phases = [(rng.uniform(0.6, 2.4), rng.uniform(0, math.tau), rng.uniform(0.4, 1.0)) for _ in range(waves)]
    points = [(0, height)]
    for x in range(0, width + 8, 8):
        y = base
        for frequency, phase, weight in phases:
            y += amplitude * weight * math.sin(x / width * math.tau * frequency + phase) / waves
        points.append((x, y))
    points.append((width, height))
    draw.polygon(points, fill=colour)


def cloud(draw, x, y, size, colour):
    for dx, dy, r in ((0, 0, 1.0), (-0.9, 0.25, 0.7), (0.95, 0.2, 0.75), (0.4, -0.35, 0.75), (-0.4, -0.2, 0.6)):
        radius = size * r
        cx, cy = x + dx * size, y + dy * size
        draw.ellipse((cx - radius, cy - radius * 0.8, cx + radius, cy + radius * 0.8), fill=colour)


def round_tree(draw, x, ground, size, leaf, trunk):
    draw.rectangle((x - size * 0.08, ground - size * 0.9, x + size * 0.08, ground), fill=trunk)
    draw.ellipse((x - size * 0.5, ground - size * 1.7, x + size * 0.5, ground - size * 0.7), fill=leaf)


def soft_glow(image, centre, radius, colour, strength):
    layer = Image.new("RGB", image.size, colour)
    mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(mask).ellipse((centre[0] - radius, centre[1] - radius, centre[0] + radius, centre[1] + radius),
                                 fill=strength)
    mask = mask.filter(ImageFilter.GaussianBlur(radius / 2.5))
    image.paste(layer, (0, 0), mask)


def orvexia_world():
    w, h = W * SCALE, H * SCALE
    image = gradient((w, h), [(0, (92, 126, 214)), (0.55, (189, 196, 240)), (1, (246, 226, 214))])
    soft_glow(image, (int(w * 0.78), int(h * 0.22)), 260, (255, 244, 214), 200)
    draw = ImageDraw.Draw(image)
    draw.ellipse((w * 0.78 - 70, h * 0.22 - 70, w * 0.78 + 70, h * 0.22 + 70), fill=(255, 246, 222))
    for x, y, s in ((420, 190, 70), (1300, 330, 55), (2500, 150, 60), (2900, 420, 45)):
        cloud(draw, x, y, s, (250, 248, 255))
    # A floating island with a waterfall.
    ix, iy = w * 0.3, h * 0.34
    draw.polygon([(ix - 220, iy), (ix + 220, iy), (ix + 90, iy + 160), (ix - 40, iy + 220), (ix - 150, iy + 110)],
                 fill=(122, 96, 140))
    draw.ellipse((ix - 230, iy - 40, ix + 230, iy + 30), fill=(96, 170, 110))
    draw.rectangle((ix + 120, iy, ix + 140, iy + 260), fill=(214, 232, 255))
    round_tree(draw, ix - 80, iy - 10, 110, (66, 140, 92), (98, 70, 70))
    round_tree(draw, ix + 30, iy - 10, 80, (80, 156, 100), (98, 70, 70))
    hills(draw, h * 0.62, 120, 3, (150, 170, 222), 3, w, h)
    hills(draw, h * 0.70, 100, 3, (112, 176, 130), 5, w, h)
    hills(draw, h * 0.80, 90, 4, (84, 152, 104), 8, w, h)
    # A winding path towards the hills.
    left_edge, right_edge = [], []
    for i in range(41):
        t = i / 40
        x = w * 0.55 + math.sin(t * 5) * 160 * (1 - t) - 60 * t
        y = h - t * h * 0.3
        half = 120 * (1 - t) + 8
        left_edge.append((x - half, y))
        right_edge.append((x + half, y))
    draw.polygon(left_edge + right_edge[::-1], fill=(236, 212, 164))
    rng = random.Random(11)
    for _ in range(26):
        x = rng.uniform(0, w)
        ground = h * rng.uniform(0.84, 1.0)
        round_tree(draw, x, ground, rng.uniform(70, 150), (56, 126, 84), (90, 64, 60))
    return image


def schoolyard():
    w, h = W * SCALE, H * SCALE
    image = gradient((w, h), [(0, (120, 170, 230)), (0.6, (222, 214, 240)), (1, (250, 232, 200))])
    draw = ImageDraw.Draw(image)
    for x, y, s in ((300, 200, 60), (1700, 140, 75), (2800, 260, 55)):
        cloud(draw, x, y, s, (252, 250, 255))
    hills(draw, h * 0.58, 80, 3, (162, 182, 226), 21, w, h)
    ground = h * 0.72
    # The school: a long building with a clock tower.
    left, right = w * 0.2, w * 0.8
    draw.rectangle((left, ground - 330, right, ground), fill=(236, 214, 190))
    draw.polygon([(left - 30, ground - 330), (right + 30, ground - 330), (right - 40, ground - 410),
                  (left + 40, ground - 410)], fill=(170, 84, 92))
    tx = w * 0.5
    draw.rectangle((tx - 110, ground - 620, tx + 110, ground), fill=(228, 202, 178))
    draw.polygon([(tx - 140, ground - 620), (tx + 140, ground - 620), (tx, ground - 760)], fill=(150, 70, 82))
    draw.ellipse((tx - 70, ground - 560, tx + 70, ground - 420), fill=(252, 248, 240), outline=(90, 70, 90), width=8)
    draw.line((tx, ground - 490, tx, ground - 545), fill=(60, 50, 70), width=8)
    draw.line((tx, ground - 490, tx + 38, ground - 470), fill=(60, 50, 70), width=8)
    for row in range(2):
        for column in range(12):
            x = left + 50 + column * ((right - left - 100) / 12)
            if abs(x + 40 - tx) < 150:
                continue
            y = ground - 300 + row * 140
            draw.rectangle((x, y, x + 80, y + 90), fill=(120, 156, 210), outline=(250, 244, 236), width=8)
    draw.rectangle((tx - 60, ground - 170, tx + 60, ground), fill=(120, 84, 80))
    # The yard: ground, fence and trees.
    draw.rectangle((0, ground, w, h), fill=(214, 186, 142))
    for x in range(0, w, 60):
        draw.rectangle((x, ground - 70, x + 14, ground + 10), fill=(250, 250, 246))
    draw.rectangle((0, ground - 58, w, ground - 46), fill=(250, 250, 246))
    draw.rectangle((0, ground - 24, w, ground - 12), fill=(250, 250, 246))
    for x in (150, 520, 2680, 3050):
        round_tree(draw, x, ground + 40, 300, (74, 150, 96), (110, 78, 66))
    # Court lines and a ball.
    draw.ellipse((w * 0.32, h * 0.82, w * 0.68, h * 1.12), outline=(250, 246, 236), width=10)
    draw.line((w * 0.5, ground + 30, w * 0.5, h), fill=(250, 246, 236), width=10)
    draw.ellipse((w * 0.6 - 36, h * 0.9 - 36, w * 0.6 + 36, h * 0.9 + 36), fill=(236, 112, 84))
    return image


def dusk():
    w, h = W * SCALE, H * SCALE
    image = gradient((w, h), [(0, (40, 28, 84)), (0.45, (150, 70, 130)), (0.75, (246, 150, 110)),
                              (1, (255, 206, 150))])
    rng = random.Random(7)
    draw = ImageDraw.Draw(image)
    for _ in range(180):
        x, y = rng.uniform(0, w), rng.uniform(0, h * 0.4)
        r = rng.uniform(1.5, 4.5)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=(255, 244, 226))
    sun = (int(w * 0.62), int(h * 0.66))
    soft_glow(image, sun, 420, (255, 196, 140), 190)
    draw = ImageDraw.Draw(image)
    draw.ellipse((sun[0] - 150, sun[1] - 150, sun[0] + 150, sun[1] + 150), fill=(255, 226, 170))
    hills(draw, h * 0.66, 140, 3, (120, 62, 118), 13, w, h)
    hills(draw, h * 0.76, 110, 3, (82, 42, 96), 17, w, h)
    hills(draw, h * 0.88, 80, 4, (46, 26, 66), 19, w, h)
    # A little house with lit windows on the nearest hill.
    hx, hy = w * 0.22, h * 0.83
    draw.rectangle((hx - 120, hy - 130, hx + 120, hy + 40), fill=(40, 22, 58))
    draw.polygon([(hx - 150, hy - 130), (hx + 150, hy - 130), (hx, hy - 250)], fill=(36, 20, 52))
    for wx in (hx - 70, hx + 30):
        draw.rectangle((wx, hy - 90, wx + 44, hy - 40), fill=(255, 208, 120))
    # Lanterns on a string.
    for i in range(14):
        x = w * 0.36 + i * 110
        y = h * 0.74 + 40 * math.sin(i / 13 * math.pi)
        draw.ellipse((x - 14, y - 14, x + 14, y + 14), fill=(255, 214, 130))
    return image


def save(image, name):
    image = image.resize((W, H), Image.LANCZOS)
    path = os.path.join(OUT, name)
    for quality in range(86, 40, -4):
        image.save(path, "JPEG", quality=quality, progressive=True, optimize=True)
        if os.path.getsize(path) <= MAX_BYTES:
            break
    print(name, os.path.getsize(path), "bytes, quality", quality)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    save(orvexia_world(), "1-orvexia-world.jpg")
    save(schoolyard(), "2-schoolyard.jpg")
    save(dusk(), "3-dusk.jpg")
