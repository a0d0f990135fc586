"""The connection screens' frame series, drawn phase by phase as SVG.

A series of N frames is played from 1 to N-1. Each drawing repeats every `period` frames, so only
`period` images are packed; the property list names every frame and points repeats at one rectangle."""
import math

from .common import render_svg

_DEVICE = ('<g transform="translate({x} {y}) scale({s})">'
           '<ellipse cx="0" cy="0" rx="34" ry="44" fill="{body}"/>'
           '<ellipse cx="0" cy="4" rx="22" ry="30" fill="{shade}"/>'
           '<circle cx="0" cy="-28" r="6" fill="{lamp}" opacity="{lampop}"/></g>')


def device(c, x, y, s=1.0, lamp=None, lampop=1.0):
    return _DEVICE.format(x=x, y=y, s=s, body=c["body"], shade=c["shade"],
                          lamp=lamp or c["shade"], lampop=lampop)


def _glow(t, c):
    ring = 46 + 60 * t
    return (device(c, 120, 128, 1.25, c["light"], 0.45 + 0.55 * math.sin(math.pi * t)) +
            '<circle cx="120" cy="93" r="%.2f" fill="none" stroke="%s" stroke-width="4" '
            'opacity="%.3f"/>' % (ring * 0.5, c["light"], 1 - t))


def _radar(t, c):
    arcs = []
    for k in range(3):
        u = (t + k / 3.0) % 1.0
        r = 60 + 55 * u
        arcs.append('<path d="M%.2f %.2f A%.2f %.2f 0 0 1 %.2f %.2f" fill="none" stroke="%s" '
                    'stroke-width="6" stroke-linecap="round" opacity="%.3f"/>'
                    % (120 - r * 0.7, 120 - r * 0.7, r, r, 120 + r * 0.7, 120 - r * 0.7,
                       c["body"], 1 - u))
    return device(c, 120, 150, 1.0, c["light"]) + "".join(arcs)


def _link(t, c):
    dots = []
    for k in range(4):
        u = (t + k / 4.0) % 1.0
        x = 70 + 100 * u
        dots.append('<circle cx="%.2f" cy="120" r="6" fill="%s" opacity="%.3f"/>'
                    % (x, c["light"], math.sin(math.pi * u)))
    screen = ('<rect x="168" y="88" width="56" height="44" rx="6" fill="%s"/>'
              '<rect x="176" y="96" width="40" height="28" rx="3" fill="%s"/>'
              '<rect x="186" y="136" width="20" height="6" rx="2" fill="%s"/>'
              % (c["body"], c["shade"], c["body"]))
    return device(c, 44, 120, 0.8, c["light"]) + "".join(dots) + screen


def _pair(t, c):
    angle = 360 * t
    blink = 0.5 + 0.5 * math.cos(2 * math.pi * t * 2)
    ring = ('<circle cx="120" cy="120" r="96" fill="none" stroke="%s" stroke-width="5" '
            'stroke-dasharray="22 14" transform="rotate(%.2f 120 120)" opacity="0.8"/>'
            % (c["body"], angle))
    return (ring + device(c, 92, 124, 0.9, c["light"], blink) +
            device(c, 148, 116, 0.9, c["accent"], 1 - blink))


def _squeeze(t, c):
    # Pressed for the first half: the device narrows and its light comes on; then released.
    press = math.sin(math.pi * min(t * 2, 1.0)) if t < 0.5 else 0.0
    body = device(c, 120, 112, 1.2, c["accent"], 1.0 if t < 0.5 else 0.25)
    squeeze = '<g transform="translate(120 112) scale(%.4f 1) translate(-120 -112)">%s</g>' % (
        1 - 0.12 * press, body)
    hand = ('<path d="M40 176 C52 154 72 150 88 160 L104 172 C116 180 132 180 144 172 L172 150 '
            'C184 142 196 152 188 164 L156 200 C140 218 116 226 92 226 L40 226 Z" fill="%s" '
            'transform="translate(0 %.2f)"/>' % (c["shade"], -6 * press))
    return squeeze + hand


MOTIONS = {"glow": _glow, "radar": _radar, "link": _link, "pair": _pair, "squeeze": _squeeze}


def build(desc):
    """Returns (images, aliases): images by frame name for each drawn phase, and for every other
    frame name the name of the image it repeats."""
    w, h = desc["size"]
    images, aliases = {}, {}
    for s in desc["series"]:
        period = s["period"]
        drawn = {}
        for phase in range(period):
            svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
                   'viewBox="0 0 240 240">%s</svg>'
                   % (w, h, MOTIONS[s["motion"]](phase / float(period), desc["colours"])))
            drawn[phase] = svg
        for i in range(s["count"]):
            # Frame i is played as step i-1 of the loop; frame 0 shows the same as frame 1.
            phase = max(i - 1, 0) % period
            name = "%s%04d.png" % (s["stem"], i)
            first = "%s%04d.png" % (s["stem"], phase + 1)
            if name == first:
                images[name] = render_svg(drawn[phase], w, h)
            else:
                aliases[name] = first
    return images, aliases
