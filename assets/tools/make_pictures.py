#!/usr/bin/env python3
"""Writes the splash, logo and hidden pictures (assets/pictures/*.svg).

The pictures are plain SVG Tiny (paths, gradients, text) so QtSvg draws them as they are.
Run from anywhere: python3 assets/tools/make_pictures.py
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "pictures")
FONT = "DejaVu Sans, Liberation Sans, sans-serif"


def f(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def pts(points):
    return " ".join("%s,%s" % (f(x), f(y)) for x, y in points)


def poly(points, fill, extra=""):
    return '<polygon points="%s" fill="%s"%s/>' % (pts(points), fill, extra)


# ---- Eggs ----------------------------------------------------------------------------------

def egg_half_width(w, h, y):
    """Half width of an egg of width w and height h at y (0 = centre, -h/2 = the narrow top)."""
    u = max(-1.0, min(1.0, y / (h / 2.0)))
    return (w / 2.0) * math.sqrt(max(0.0, 1 - u * u)) * (1 + 0.13 * u) / 1.04


def egg_outline(w, h, n=48):
    left, right = [], []
    for i in range(n + 1):
        y = -h / 2.0 + h * i / n
        hw = egg_half_width(w, h, y)
        right.append((hw, y))
        left.append((-hw, y))
    return right + left[::-1]


def egg_band(w, h, y1, y2, n=10):
    right, left = [], []
    for i in range(n + 1):
        y = y1 + (y2 - y1) * i / n
        hw = egg_half_width(w, h, y)
        right.append((hw, y))
        left.append((-hw, y))
    return right + left[::-1]


EGG_ID = [0]


def egg(cx, cy, w, h, angle, base, light, dark, band, pattern="zigzag"):
    """A painted egg: shaded shell, a band with a zigzag or dots, two ribbons, a gloss."""
    EGG_ID[0] += 1
    gid = "egg%d" % EGG_ID[0]
    out = ['<g transform="translate(%s,%s) rotate(%s)">' % (f(cx), f(cy), f(angle))]
    out.append('<defs><radialGradient id="%s" cx="%s" cy="%s" r="%s" gradientUnits="userSpaceOnUse">'
               '<stop offset="0" stop-color="%s"/><stop offset="0.6" stop-color="%s"/>'
               '<stop offset="1" stop-color="%s"/></radialGradient></defs>'
               % (gid, f(-w * 0.18), f(-h * 0.2), f(h * 0.72), light, base, dark))
    out.append(poly(egg_outline(w, h), "url(#%s)" % gid))
    # ribbons
    for y in (-h * 0.2, h * 0.26):
        out.append(poly(egg_band(w * 0.995, h * 0.995, y, y + h * 0.045), "#fff6e0", ' opacity="0.9"'))
    # the band
    by1, by2 = -h * 0.09, h * 0.15
    out.append(poly(egg_band(w * 0.995, h * 0.995, by1, by2), band))
    if pattern == "zigzag":
        zig = []
        steps = 9
        for i in range(steps + 1):
            x = -w / 2.0 + w * i / steps
            y = by1 + (by2 - by1) * (0.25 if i % 2 else 0.75)
            hw = egg_half_width(w, h, y) * 0.97
            zig.append((max(-hw, min(hw, x)), y))
        out.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="%s" '
                   'stroke-linejoin="round"/>' % (pts(zig), dark, f(max(1.0, w * 0.045))))
    else:
        y = (by1 + by2) / 2
        hw = egg_half_width(w, h, y) * 0.8
        k = 5
        for i in range(k):
            x = -hw + 2 * hw * i / (k - 1)
            out.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(x), f(y), f(w * 0.06), dark))
    # dots on the top
    for i, x in enumerate((-w * 0.16, 0, w * 0.16)):
        out.append('<circle cx="%s" cy="%s" r="%s" fill="#fff6e0" opacity="0.85"/>'
                   % (f(x), f(-h * 0.33 + (0 if i == 1 else h * 0.02)), f(w * 0.035)))
    # gloss and outline
    out.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#ffffff" opacity="0.35" '
               'transform="rotate(-18 %s %s)"/>'
               % (f(-w * 0.2), f(-h * 0.24), f(w * 0.09), f(h * 0.15), f(-w * 0.2), f(-h * 0.24)))
    out.append('<polygon points="%s" fill="none" stroke="%s" stroke-width="%s" opacity="0.6"/>'
               % (pts(egg_outline(w, h)), dark, f(max(0.8, w * 0.03))))
    out.append("</g>")
    return "".join(out)


EGG_COLOURS = [
    # base, light, dark, band
    ("#e0452a", "#ff9a70", "#8a1c0e", "#ffcf40"),
    ("#2f7fd8", "#8cc4ff", "#143f7a", "#ffe36a"),
    ("#8a3fc9", "#d0a2ff", "#46166f", "#7ce0c3"),
    ("#f2b71d", "#fff0a0", "#9a6a00", "#e0452a"),
    ("#2faa5a", "#9ff0b8", "#145c2c", "#ffffff"),
    ("#ec5fa0", "#ffb7d8", "#8f1f57", "#fff1a8"),
]


def painted_egg(cx, cy, w, h, angle, colour, pattern="zigzag"):
    base, light, dark, band = EGG_COLOURS[colour % len(EGG_COLOURS)]
    return egg(cx, cy, w, h, angle, base, light, dark, band, pattern)


# ---- The mascot: a young kestrel ----------------------------------------------------------

def kestrel(x, y, scale):
    """The mascot, drawn on a 120 x 150 grid, facing right, standing on (60, 146)."""
    s = []
    s.append('<g transform="translate(%s,%s) scale(%s)">' % (f(x), f(y), f(scale)))
    s.append('''<defs>
<radialGradient id="kBack" cx="42" cy="80" r="60" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#e0823f"/><stop offset="1" stop-color="#a44b1c"/></radialGradient>
<radialGradient id="kBelly" cx="74" cy="92" r="40" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#fff4dc"/><stop offset="1" stop-color="#edcf9f"/></radialGradient>
<radialGradient id="kHead" cx="58" cy="30" r="40" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#b5c4d8"/><stop offset="1" stop-color="#6f829c"/></radialGradient>
<linearGradient id="kTail" x1="0" y1="100" x2="0" y2="150" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#8ea1ba"/><stop offset="1" stop-color="#6c7f99"/></linearGradient>
</defs>''')
    # ground shadow
    s.append('<ellipse cx="62" cy="147" rx="34" ry="5" fill="#000000" opacity="0.18"/>')
    # tail
    s.append('<path d="M38,108 L18,140 Q22,148 32,146 L52,118 Z" fill="url(#kTail)" stroke="#3b4556" '
             'stroke-width="1.5" stroke-linejoin="round"/>')
    s.append('<path d="M22,133 L29,137 L25,143 Q20,141 19,138 Z" fill="#22262e"/>')
    s.append('<path d="M19,138 Q20,141 25,143 L23,146 Q18,145 17,141 Z" fill="#ffffff"/>')
    # body
    s.append('<path d="M60,58 C88,58 98,84 96,104 C94,128 78,140 60,140 C40,140 26,126 27,104 '
             'C28,80 38,58 60,58 Z" fill="url(#kBack)" stroke="#5a2a10" stroke-width="2"/>')
    s.append('<path d="M70,66 C90,70 94,92 92,108 C90,126 80,136 66,136 C56,134 52,118 54,100 '
             'C56,82 58,68 70,66 Z" fill="url(#kBelly)"/>')
    for cx, cy in ((66, 90), (78, 86), (72, 102), (84, 100), (64, 114), (78, 116), (70, 126)):
        s.append('<path d="M%s,%s q2,4 0,7 q-2,-3 0,-7 Z" fill="#6b3a1c" opacity="0.8"/>' % (cx, cy))
    # wing
    s.append('<path d="M40,72 C56,70 62,92 58,112 C56,124 48,132 38,134 C30,122 28,100 32,86 '
             'C34,78 36,74 40,72 Z" fill="#c0612a" stroke="#5a2a10" stroke-width="2"/>')
    for cx, cy in ((42, 84), (50, 92), (40, 98), (48, 106), (40, 112)):
        s.append('<path d="M%s,%s l4,-2 l1,4 Z" fill="#3a2416"/>' % (cx, cy))
    s.append('<path d="M34,118 C40,124 46,128 38,134 C34,130 32,124 34,118 Z" fill="#2c2622"/>')
    # feet
    for fx in (52, 70):
        s.append('<path d="M%s,136 l-2,9 m2,-9 l0,10 m0,-10 l3,9" stroke="#e8a800" stroke-width="3.2" '
                 'stroke-linecap="round" fill="none"/>' % fx)
    # head
    s.append('<circle cx="64" cy="40" r="31" fill="url(#kHead)" stroke="#3b4556" stroke-width="2"/>')
    s.append('<path d="M62,44 C70,60 86,66 94,54 C96,46 92,38 86,36 C76,34 66,36 62,44 Z" fill="#fbf3e6"/>')
    # moustache stripe
    s.append('<path d="M74,50 C72,58 70,64 66,70 C64,62 66,54 70,48 Z" fill="#2a2f3a"/>')
    # eye
    s.append('<circle cx="78" cy="38" r="10.5" fill="#f6c531"/>')
    s.append('<circle cx="79" cy="38" r="8" fill="#16181d"/>')
    s.append('<circle cx="82" cy="34.5" r="3" fill="#ffffff"/>')
    s.append('<circle cx="76.5" cy="41.5" r="1.4" fill="#ffffff" opacity="0.8"/>')
    # brow
    s.append('<path d="M68,25 Q78,21 88,27" stroke="#3b4556" stroke-width="2.5" fill="none" '
             'stroke-linecap="round"/>')
    # beak
    s.append('<path d="M92,40 Q100,39 106,46 Q107,53 102,57 Q101,51 96,50 Z" fill="#56647a" '
             'stroke="#2a303c" stroke-width="1.5" stroke-linejoin="round"/>')
    s.append('<path d="M91,39 Q96,37 99,41 Q95,44 91,44 Z" fill="#f2b705"/>')
    # cheek
    s.append('<circle cx="86" cy="52" r="4.5" fill="#ff7a7a" opacity="0.35"/>')
    # crest feathers
    s.append('<path d="M52,12 Q56,2 62,9 Q66,0 70,10" stroke="#6f829c" stroke-width="3" fill="none" '
             'stroke-linecap="round"/>')
    s.append("</g>")
    return "".join(s)


def header(w, h, title):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
            'width="%d" height="%d" viewBox="0 0 %d %d">\n<title>%s</title>\n' % (w, h, w, h, title))


def text(x, y, size, content, fill, weight="bold", anchor="start", shadow=None, dx=2, dy=2, opacity=None):
    out = []
    common = 'font-family="%s" font-size="%s" font-weight="%s" text-anchor="%s"' % (FONT, f(size), weight, anchor)
    if shadow:
        out.append('<text x="%s" y="%s" %s fill="%s" opacity="0.55">%s</text>'
                   % (f(x + dx), f(y + dy), common, shadow, content))
    op = ' opacity="%s"' % f(opacity) if opacity is not None else ""
    out.append('<text x="%s" y="%s" %s fill="%s"%s>%s</text>' % (f(x), f(y), common, fill, op, content))
    return "".join(out)


def sparkle(x, y, r, colour="#ffffff", opacity=0.9):
    p = [(x, y - r), (x + r * 0.22, y - r * 0.22), (x + r, y), (x + r * 0.22, y + r * 0.22),
         (x, y + r), (x - r * 0.22, y + r * 0.22), (x - r, y), (x - r * 0.22, y - r * 0.22)]
    return poly(p, colour, ' opacity="%s"' % f(opacity))


# ---- The splash, 400 x 200 ----------------------------------------------------------------

def splash():
    w, h = 400, 200
    s = [header(w, h, "Kestrovan")]
    s.append('''<defs>
<linearGradient id="sky" x1="0" y1="0" x2="0" y2="200" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#1d4f91"/><stop offset="0.55" stop-color="#3f8fd2"/>
  <stop offset="1" stop-color="#a9dcff"/></linearGradient>
<linearGradient id="hill" x1="0" y1="150" x2="0" y2="200" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#6cc04a"/><stop offset="1" stop-color="#2f7d25"/></linearGradient>
<linearGradient id="hill2" x1="0" y1="140" x2="0" y2="200" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#4f9e36"/><stop offset="1" stop-color="#24621b"/></linearGradient>
<radialGradient id="sun" cx="356" cy="34" r="48" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#fff7c2"/><stop offset="0.35" stop-color="#ffe27a" stop-opacity="0.9"/>
  <stop offset="1" stop-color="#ffe27a" stop-opacity="0"/></radialGradient>
</defs>''')
    s.append('<rect x="0" y="0" width="400" height="200" fill="url(#sky)"/>')
    s.append('<circle cx="356" cy="34" r="48" fill="url(#sun)"/>')
    s.append('<circle cx="356" cy="34" r="15" fill="#fff3a6"/>')
    for cx, cy, k in ((214, 30, 1.0), (300, 62, 0.7), (150, 50, 0.6)):
        s.append('<g fill="#ffffff" opacity="0.85">')
        for dx, dy, r in ((0, 0, 12), (13, -5, 14), (27, 0, 11), (13, 5, 11)):
            s.append('<circle cx="%s" cy="%s" r="%s"/>' % (f(cx + dx * k), f(cy + dy * k), f(r * k)))
        s.append("</g>")
    s.append('<path d="M0,168 C80,140 170,150 250,164 C320,176 370,160 400,150 L400,200 L0,200 Z" '
             'fill="url(#hill2)"/>')
    s.append('<path d="M0,176 C90,156 200,164 290,180 C340,188 380,184 400,178 L400,200 L0,200 Z" '
             'fill="url(#hill)"/>')
    rnd = random.Random(7)
    for _ in range(70):
        gx = rnd.uniform(0, 400)
        gy = 190 + rnd.uniform(-10, 10) - (14 if gx < 250 else 6) * math.sin(gx / 400 * math.pi)
        s.append('<path d="M%s,%s q%s,-6 %s,-9" stroke="#2a6e1f" stroke-width="1" fill="none" opacity="0.6"/>'
                 % (f(gx), f(gy), f(rnd.uniform(-2, 2)), f(rnd.uniform(-3, 3))))
    s.append(kestrel(18, 38, 1.0))
    s.append(painted_egg(338, 170, 22, 29, 12, 0))
    s.append(painted_egg(364, 176, 18, 24, -10, 1, "dots"))
    s.append(painted_egg(310, 180, 16, 21, -4, 3))
    s.append(text(146, 90, 40, "Kestrovan", "#ffffff", shadow="#0b2547", dx=2.5, dy=3))
    s.append(text(153, 118, 14.5, "каталог пасхальных яиц", "#fdfbe8", weight="normal",
                  shadow="#0b2547", dx=1, dy=1.2))
    s.append(text(153, 140, 11, "версия 5.8", "#e5f4ff", weight="normal", opacity=0.95))
    s.append(sparkle(394 - 22, 88, 5))
    s.append(sparkle(140, 30, 4, opacity=0.7))
    s.append('<rect x="0.5" y="0.5" width="399" height="199" fill="none" stroke="#0b2547" stroke-width="1"/>')
    s.append("</svg>\n")
    return "".join(s)


# ---- The first logo, 475 x 257: the mascot, the name and a large 5 on green ----------------

def logo2():
    w, h = 475, 257
    s = [header(w, h, "Kestrovan 5")]
    s.append('''<defs>
<radialGradient id="green" cx="250" cy="110" r="300" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#b6ea6c"/><stop offset="0.5" stop-color="#5cb83a"/>
  <stop offset="1" stop-color="#1f6b26"/></radialGradient>
<linearGradient id="gold" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#fff6b0"/><stop offset="0.45" stop-color="#ffd23a"/>
  <stop offset="1" stop-color="#e08a00"/></linearGradient>
</defs>''')
    s.append('<rect x="0" y="0" width="475" height="257" fill="url(#green)"/>')
    for i in range(12):
        a = math.radians(-100 + i * 17)
        x2, y2 = 330 + 420 * math.cos(a), 150 + 420 * math.sin(a)
        a2 = math.radians(-100 + i * 17 + 7)
        x3, y3 = 330 + 420 * math.cos(a2), 150 + 420 * math.sin(a2)
        s.append(poly([(330, 150), (x2, y2), (x3, y3)], "#ffffff", ' opacity="0.07"'))
    s.append('<ellipse cx="100" cy="248" rx="92" ry="10" fill="#0d3d12" opacity="0.25"/>')
    s.append(kestrel(12, 28, 1.48))
    s.append(text(310, 248, 228, "5", "#0d3d12", anchor="middle", opacity=0.35))
    for ox, oy in ((-2, 0), (2, 0), (0, -2), (0, 2)):
        s.append(text(304 + ox, 240 + oy, 228, "5", "#9a5200", anchor="middle"))
    s.append(text(304, 240, 228, "5", "url(#gold)", anchor="middle"))
    s.append(text(210, 58, 42, "Kestrovan", "#ffffff", shadow="#0d3d12", dx=2.5, dy=3))
    s.append(sparkle(392, 96, 9))
    s.append(sparkle(418, 132, 5, opacity=0.8))
    s.append(sparkle(206, 96, 6, opacity=0.8))
    s.append(painted_egg(425, 222, 26, 34, 14, 0))
    s.append(painted_egg(190, 226, 20, 26, -12, 1, "dots"))
    s.append("</svg>\n")
    return "".join(s)


# ---- The second logo, 474 x 317: the mascot, the name and eggs on orange ------------------

def logo3():
    w, h = 474, 317
    s = [header(w, h, "Kestrovan")]
    s.append('''<defs>
<radialGradient id="orange" cx="237" cy="150" r="290" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#ffd27a"/><stop offset="0.55" stop-color="#ff9b2e"/>
  <stop offset="1" stop-color="#f07a18"/></radialGradient>
<radialGradient id="nest" cx="237" cy="270" r="120" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#c8903f"/><stop offset="1" stop-color="#7a4c18"/></radialGradient>
</defs>''')
    s.append('<rect x="0" y="0" width="474" height="317" fill="url(#orange)"/>')
    rnd = random.Random(3)
    for _ in range(26):
        s.append('<circle cx="%s" cy="%s" r="%s" fill="#ffffff" opacity="%s"/>'
                 % (f(rnd.uniform(0, 474)), f(rnd.uniform(0, 317)), f(rnd.uniform(2, 6)),
                    f(rnd.uniform(0.12, 0.3))))
    s.append(text(237, 62, 48, "Kestrovan", "#ffffff", anchor="middle", shadow="#7a3300", dx=2.5, dy=3))
    s.append(text(237, 88, 15, "каталог пасхальных яиц", "#fff7e6", weight="normal", anchor="middle",
                  shadow="#7a3300", dx=1, dy=1.2))
    # the nest, its back half first
    s.append('<ellipse cx="237" cy="268" rx="112" ry="30" fill="#5a3510"/>')
    s.append(painted_egg(190, 252, 26, 34, -14, 5, "dots"))
    s.append(painted_egg(288, 254, 24, 32, 16, 4))
    s.append(kestrel(172, 112, 1.05))
    s.append('<path d="M125,266 C135,300 339,300 349,266 C349,292 300,308 237,308 C174,308 125,292 125,266 Z" '
             'fill="url(#nest)" stroke="#4a2a0c" stroke-width="2"/>')
    for _ in range(60):
        x = rnd.uniform(132, 342)
        y = rnd.uniform(272, 300)
        a = rnd.uniform(-0.5, 0.5)
        l = rnd.uniform(10, 24)
        s.append('<path d="M%s,%s l%s,%s" stroke="%s" stroke-width="1.4" stroke-linecap="round"/>'
                 % (f(x), f(y), f(l * math.cos(a)), f(l * math.sin(a)),
                    rnd.choice(("#e6b461", "#a87332", "#f0cb7e", "#8a5a22"))))
    # eggs around
    for cx, cy, ew, eh, a, c, p in ((58, 244, 40, 52, -18, 0, "zigzag"), (104, 276, 30, 40, 10, 1, "dots"),
                                    (416, 240, 42, 54, 16, 2, "zigzag"), (372, 280, 30, 39, -8, 3, "dots"),
                                    (40, 120, 30, 40, -24, 4, "dots"), (436, 128, 32, 42, 22, 5, "zigzag")):
        s.append(painted_egg(cx, cy, ew, eh, a, c, p))
    s.append("</svg>\n")
    return "".join(s)


# ---- The hidden photograph, 319 x 479: a hedgehog drinking milk ----------------------------

def hedgehog_photo():
    w, h = 319, 479
    rnd = random.Random(11)
    s = [header(w, h, "Ёжик пьёт молоко")]
    s.append('''<defs>
<linearGradient id="garden" x1="0" y1="0" x2="0" y2="300" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#23401c"/><stop offset="0.6" stop-color="#3f6a2a"/>
  <stop offset="1" stop-color="#6d8a3c"/></linearGradient>
<linearGradient id="boards" x1="0" y1="270" x2="0" y2="479" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#8a6440"/><stop offset="1" stop-color="#5a3c22"/></linearGradient>
<radialGradient id="vignette" cx="160" cy="250" r="330" gradientUnits="userSpaceOnUse">
  <stop offset="0.55" stop-color="#000000" stop-opacity="0"/><stop offset="1" stop-color="#000000" stop-opacity="0.55"/>
</radialGradient>
<radialGradient id="saucer" cx="235" cy="392" r="80" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#ffffff"/><stop offset="0.8" stop-color="#e8eef2"/>
  <stop offset="1" stop-color="#b9c4cc"/></radialGradient>
<radialGradient id="milk" cx="228" cy="384" r="52" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#f1ece0"/></radialGradient>
<radialGradient id="fur" cx="150" cy="330" r="90" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#d9b98e"/><stop offset="1" stop-color="#9c7447"/></radialGradient>
<radialGradient id="back" cx="110" cy="300" r="110" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#6b4a2c"/><stop offset="1" stop-color="#3a2616"/></radialGradient>
</defs>''')
    s.append('<rect x="0" y="0" width="319" height="479" fill="url(#garden)"/>')
    # out-of-focus foliage and garden lights, soft-edged from rings of faint colour
    def soft_blob(x, y, r, colour, strength):
        for k in range(6):
            s.append('<circle cx="%s" cy="%s" r="%s" fill="%s" opacity="%s"/>'
                     % (f(x), f(y), f(r * (1 - k * 0.15)), colour, f(strength)))

    for _ in range(9):
        soft_blob(rnd.uniform(0, 319), rnd.uniform(0, 200), rnd.uniform(40, 70), "#16300f", 0.09)
    for _ in range(12):
        soft_blob(rnd.uniform(0, 319), rnd.uniform(10, 240), rnd.uniform(8, 22), "#eaf7b8", 0.05)
    for _ in range(40):
        x = rnd.uniform(-10, 330)
        s.append('<path d="M%s,300 q%s,-%s %s,-%s" stroke="#5f8a36" stroke-width="%s" fill="none" opacity="0.5"/>'
                 % (f(x), f(rnd.uniform(-6, 6)), f(rnd.uniform(20, 50)), f(rnd.uniform(-8, 8)),
                    f(rnd.uniform(30, 60)), f(rnd.uniform(2, 4))))
    # porch boards
    s.append('<path d="M0,282 L319,270 L319,479 L0,479 Z" fill="url(#boards)"/>')
    y = 282
    for i in range(7):
        y2 = 282 + (i + 1) * (i + 4) * 4.2
        s.append('<path d="M0,%s L319,%s" stroke="#3e2814" stroke-width="%s" opacity="0.7"/>'
                 % (f(y2), f(y2 - 12 + i), f(1 + i * 0.3)))
        for _ in range(3):
            gx = rnd.uniform(0, 300)
            gy = y2 - rnd.uniform(4, 10 + i * 2)
            s.append('<path d="M%s,%s q20,-2 40,0" stroke="#a07a52" stroke-width="0.8" fill="none" opacity="0.5"/>'
                     % (f(gx), f(gy)))
    # the saucer and its milk
    s.append('<ellipse cx="118" cy="394" rx="90" ry="14" fill="#1e1208" opacity="0.5"/>')
    s.append('<ellipse cx="232" cy="404" rx="78" ry="22" fill="#2a1a0c" opacity="0.45"/>')
    s.append('<ellipse cx="230" cy="392" rx="76" ry="24" fill="url(#saucer)" stroke="#a8b4bc" stroke-width="1.2"/>')
    s.append('<ellipse cx="230" cy="388" rx="54" ry="15" fill="#cfd8de"/>')
    s.append('<ellipse cx="230" cy="389" rx="49" ry="12.5" fill="url(#milk)"/>')
    s.append('<path d="M186,392 Q230,402 276,391" stroke="#ffffff" stroke-width="2" fill="none" opacity="0.8"/>')
    # hedgehog: the dark back, its spines laid from the rump forward, then the face at the milk
    s.append('<path d="M34,388 C24,334 58,276 120,268 C168,262 200,292 208,330 C210,350 200,372 186,384 '
             'L60,394 C46,394 37,392 34,388 Z" fill="url(#back)"/>')

    def in_back(x, y):
        # inside the back's ellipse and clear of the face
        return ((x - 120) / 88.0) ** 2 + ((y - 358) / 90.0) ** 2 < 1 and y < 384 and not (x > 158 and y > 318)

    pivot = (214, 372)
    spines = []
    while len(spines) < 520:
        x, y = rnd.uniform(28, 212), rnd.uniform(262, 386)
        if not in_back(x, y):
            continue
        spines.append((x, y))
    # farthest from the face first, so the spines nearer the head lie over them
    spines.sort(key=lambda p: -math.hypot(p[0] - pivot[0], p[1] - pivot[1]))
    for bx, by in spines:
        dx, dy = bx - pivot[0], by - pivot[1]
        d = math.hypot(dx, dy) or 1
        a = math.atan2(dy, dx) + math.radians(rnd.uniform(-16, 16))
        # lie down along the back, rising a little
        length = rnd.uniform(16, 30)
        ex, ey = bx + length * math.cos(a), by + length * math.sin(a) - length * 0.25
        mx, my = bx + 0.62 * (ex - bx), by + 0.62 * (ey - by)
        s.append('<path d="M%s,%sL%s,%s" stroke="%s" stroke-width="2.3" stroke-linecap="round"/>'
                 % (f(bx), f(by), f(mx), f(my), rnd.choice(("#24160b", "#35220f", "#46301b", "#5a3e24"))))
        s.append('<path d="M%s,%sL%s,%s" stroke="%s" stroke-width="1.5" stroke-linecap="round"/>'
                 % (f(mx), f(my), f(ex), f(ey), rnd.choice(("#efe3cc", "#d9c7a6", "#f8f1e4", "#c9b48e"))))
    # face: a soft cone ending in the snout, dipped into the milk
    s.append('<path d="M150,330 C168,314 192,322 204,340 C212,352 220,366 224,376 C226,382 220,386 212,385 '
             'C196,386 176,384 164,380 C150,374 142,352 150,330 Z" fill="url(#fur)"/>')
    s.append('<path d="M150,350 C140,360 142,378 156,388 L176,388 C168,380 160,368 158,352 Z" fill="#b88f62"/>')
    s.append('<path d="M204,372 C214,374 222,376 225,380 C222,384 214,385 206,382 Z" fill="#c69b6a"/>')
    s.append('<ellipse cx="225" cy="381" rx="4.6" ry="3.8" fill="#15100c"/>')
    s.append('<circle cx="226.3" cy="379.6" r="1.2" fill="#ffffff" opacity="0.7"/>')
    s.append('<ellipse cx="190" cy="350" rx="4" ry="4.6" fill="#0e0a08"/>')
    s.append('<circle cx="191.4" cy="348.4" r="1.3" fill="#ffffff"/>')
    s.append('<path d="M183,344 Q190,338 197,344" stroke="#7a5430" stroke-width="1.2" fill="none"/>')
    s.append('<path d="M164,332 C158,320 168,312 176,318 C177,325 172,331 164,332 Z" fill="#8a6038" '
             'stroke="#5a3a20" stroke-width="1"/>')
    for px_, py_ in ((212, 368), (216, 371), (214, 375)):
        s.append('<path d="M%s,%s l10,-4" stroke="#3a2a1c" stroke-width="0.6" opacity="0.7"/>' % (px_, py_))
    # front paws
    for lx in (150, 176):
        s.append('<path d="M%s,386 q6,-2 10,4 l-12,1 Z" fill="#4a3020"/>' % lx)
    # milk on the snout and a drop
    s.append('<path d="M216,385 Q222,389 229,386" stroke="#ffffff" stroke-width="2" fill="none" '
             'stroke-linecap="round"/>')
    s.append('<circle cx="226" cy="391" r="1.8" fill="#ffffff"/>')
    s.append('<rect x="0" y="0" width="319" height="479" fill="url(#vignette)"/>')
    s.append("</svg>\n")
    return "".join(s)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, make in (("splash.svg", splash), ("logo2.svg", logo2), ("logo3.svg", logo3),
                       ("hedgehog.svg", hedgehog_photo)):
        with open(os.path.join(OUT, name), "w", encoding="utf-8") as out:
            out.write(make())


if __name__ == "__main__":
    main()
