#!/usr/bin/python3
"""Writes the built-in images: widget looks, themed widget looks, interface icons,
logos, and the pictures the demo configurations carry.

Run by hand when the looks change; the outputs are committed. Needs python3-pil
(only for the demo pictures, which are PNG files).

Outputs, under qml/Assets/images/:
  widgets/default_*.svg      the default and themed widget looks
  interface/*.svg            default image, disabled overlay, password eyes, logos, marks
  demo/*.png                 the pictures of the demo configurations

Recolouring: a widget item replaces the colours near an image's test colour by the
widget's own colour. The parts of a look that take the widget's colour are therefore
drawn in exactly that colour (the theme's colour, or #6EFF36 for the plain looks),
never in a gradient of it.
"""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "qml", "Assets", "images")

THEME_COLOURS = ["#6EFF36", "#FE4F00", "#0D72B8", "#FFD100", "#0D69B9"]
PLAIN_COLOUR = "#6EFF36"
DARK = "#2B2E33"
DARKER = "#1A1C1F"
EDGE = "#111214"
LIGHT = "#D8DADD"
MID = "#6B7078"


def svg(width, height, body, size=True):
    dims = f' width="{width}" height="{height}"' if size else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg"{dims} viewBox="0 0 {width} {height}">\n'
            f"{body}</svg>\n")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


# Five looks per kind: corner radius and outline weight differ per variant.
VARIANT_RADIUS = [3, 0, 7, 12, 5]
VARIANT_STROKE = [1.5, 1, 2, 1, 3]


def button_on(colour, variant):
    r, s = VARIANT_RADIUS[variant], VARIANT_STROKE[variant]
    highlight = "" if variant in (1, 3) else \
        f'<rect x="4" y="3" width="32" height="4" rx="2" fill="#FFFFFF" fill-opacity="0.35"/>\n'
    return svg(40, 24,
               f'<rect x="{s/2}" y="{s/2}" width="{40-s}" height="{24-s}" rx="{r}" '
               f'fill="{colour}" stroke="{EDGE}" stroke-width="{s}"/>\n{highlight}')


def button_off(colour, variant):
    r, s = VARIANT_RADIUS[variant], VARIANT_STROKE[variant]
    return svg(40, 24,
               f'<rect x="{s/2}" y="{s/2}" width="{40-s}" height="{24-s}" rx="{r}" '
               f'fill="{DARK}" stroke="{colour}" stroke-width="{s}"/>\n'
               f'<rect x="{s+2}" y="{24-s-4}" width="{40-2*s-4}" height="2" rx="1" '
               f'fill="{DARKER}"/>\n')


def led_on(colour, variant):
    s = VARIANT_STROKE[variant]
    shape = (f'<circle cx="12" cy="12" r="{11-s/2}" fill="{colour}" stroke="{EDGE}" '
             f'stroke-width="{s}"/>\n') if variant != 1 else \
        (f'<rect x="{s/2}" y="{s/2}" width="{24-s}" height="{24-s}" rx="3" fill="{colour}" '
         f'stroke="{EDGE}" stroke-width="{s}"/>\n')
    return svg(24, 24, shape + '<circle cx="8.5" cy="8" r="2.5" fill="#FFFFFF" '
                               'fill-opacity="0.6"/>\n')


def led_off(colour, variant):
    s = VARIANT_STROKE[variant]
    shape = (f'<circle cx="12" cy="12" r="{11-s/2}" fill="{DARKER}" stroke="{colour}" '
             f'stroke-width="{s}"/>\n') if variant != 1 else \
        (f'<rect x="{s/2}" y="{s/2}" width="{24-s}" height="{24-s}" rx="3" fill="{DARKER}" '
         f'stroke="{colour}" stroke-width="{s}"/>\n')
    return svg(24, 24, shape)


def fader_control(colour, variant):
    r = [2, 0, 4, 10, 1][variant]
    grips = "".join(f'<rect x="6" y="{y}" width="28" height="1" fill="{MID}"/>\n'
                    for y in (5, 14) if variant != 3)
    return svg(40, 20,
               f'<rect x="0.5" y="0.5" width="39" height="19" rx="{r}" fill="{DARK}" '
               f'stroke="{EDGE}"/>\n{grips}'
               f'<rect x="2" y="9" width="36" height="2" fill="{colour}"/>\n')


def rotary(colour, variant):
    s = [3, 2, 4, 2, 5][variant]
    ticks = "" if variant in (1, 3) else "".join(
        f'<rect x="23.25" y="1" width="1.5" height="3" fill="{MID}" '
        f'transform="rotate({a} 24 24)"/>\n' for a in range(-135, 136, 45))
    return svg(48, 48, ticks +
               f'<circle cx="24" cy="24" r="{18-s/2}" fill="{DARK}" stroke="{colour}" '
               f'stroke-width="{s}"/>\n'
               f'<circle cx="24" cy="24" r="{10}" fill="{DARKER}"/>\n')


def rotary_pointer(colour, variant):
    w = [3, 2, 4, 2, 5][variant]
    length = [14, 16, 12, 18, 10][variant]
    return svg(48, 48,
               f'<rect x="{24-w/2}" y="{8}" width="{w}" height="{length}" rx="{w/2}" '
               f'fill="{colour}"/>\n')


THEMED_KINDS = {
    "btn_off": button_off,
    "btn_on": button_on,
    "fader_control": fader_control,
    "led_off": led_off,
    "led_on": led_on,
    "rotary_pointer": rotary_pointer,
}


def themed_images():
    images = {}
    for theme, colour in enumerate(THEME_COLOURS):
        variants = range(5) if theme < 4 else range(2)
        kinds = dict(THEMED_KINDS)
        if theme >= 2:
            kinds["rotary"] = rotary
        for kind, make in kinds.items():
            for variant in variants:
                images[f"default_th_{theme}_{kind}_{variant}"] = make(colour, variant)
    return images


def gen_fader(variant):
    width = [6, 4, 10, 2][variant]
    marks = "".join(f'<rect x="2" y="{y}" width="5" height="1" fill="{MID}"/>\n'
                    f'<rect x="33" y="{y}" width="5" height="1" fill="{MID}"/>\n'
                    for y in range(10, 200, 18)) if variant in (0, 2) else ""
    return svg(40, 200, marks +
               f'<rect x="{20-width/2}" y="4" width="{width}" height="192" rx="{width/2}" '
               f'fill="{DARKER}" stroke="{EDGE}"/>\n')


def arrow(direction):
    shapes = {
        "l": "M15 5 L7 12 L15 19",
        "r": "M9 5 L17 12 L9 19",
        "c": "M5 9 L12 16 L19 9",
    }
    return svg(24, 24, f'<path d="{shapes[direction]}" fill="none" stroke="{PLAIN_COLOUR}" '
                       f'stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"/>\n')


def plain_images():
    return {
        "default_btn_off_0": svg(40, 24, f'<rect x="0.75" y="0.75" width="38.5" height="22.5" '
                                         f'rx="3" fill="{DARK}" stroke="{MID}" '
                                         f'stroke-width="1.5"/>\n'),
        "default_btn_on_0": button_on(PLAIN_COLOUR, 0),
        "default_fader_control_0": fader_control(PLAIN_COLOUR, 0),
        "default_gen_fader_0": gen_fader(0),
        "default_gen_fader_1": gen_fader(1),
        "default_gen_fader_2": gen_fader(2),
        "default_gen_fader_3": gen_fader(3),
        "default_gen_rotary_0": rotary(PLAIN_COLOUR, 0),
        "default_led_off_0": svg(24, 24, f'<circle cx="12" cy="12" r="10.5" fill="{DARKER}" '
                                         f'stroke="{MID}" stroke-width="1.5"/>\n'),
        "default_led_on_0": led_on(PLAIN_COLOUR, 0),
        "default_rotary_pointer_0": rotary_pointer(PLAIN_COLOUR, 0),
        "default_source_sel_arrow_c_0": arrow("c"),
        "default_source_sel_arrow_l_0": arrow("l"),
        "default_source_sel_arrow_r_0": arrow("r"),
        "default_source_selector_background_0": svg(
            200, 40, f'<rect x="0.5" y="0.5" width="199" height="39" rx="6" fill="{DARK}" '
                     f'stroke="{PLAIN_COLOUR}"/>\n'),
    }


def wordmark(width, height, text, mark, colour, background=None):
    back = f'<rect width="{width}" height="{height}" rx="{height/6}" fill="{background}"/>\n' \
        if background else ""
    return svg(width, height, back + mark +
               f'<text x="{height*1.15}" y="{height*0.66}" font-family="Lato" '
               f'font-weight="bold" font-size="{height*0.46}" fill="{colour}">{text}</text>\n')


def interface_images():
    zk_mark = ('<polygon points="6,10 40,10 16,38 40,38 40,50 6,50 30,22 6,22" '
               'fill="#E84A27"/>\n')
    norvane_mark = ('<path d="M8 50 L8 10 L20 10 L34 34 L34 10 L44 10 L44 50 L32 50 L18 26 '
                    'L18 50 Z" fill="#3FA7D6"/>\n')
    surfex_mark = ('<circle cx="28" cy="30" r="22" fill="#1F6FB2"/>\n'
                   '<path d="M10 34 Q19 22 28 34 T46 34" fill="none" stroke="#FFFFFF" '
                   'stroke-width="4" stroke-linecap="round"/>\n'
                   '<path d="M14 24 Q21 15 28 24 T42 24" fill="none" stroke="#9CD3FF" '
                   'stroke-width="3" stroke-linecap="round"/>\n')
    norvane_app_mark = ('<rect x="6" y="8" width="44" height="44" rx="10" fill="#3FA7D6"/>\n'
                        '<rect x="14" y="18" width="6" height="26" rx="3" fill="#FFFFFF"/>\n'
                        '<rect x="25" y="14" width="6" height="30" rx="3" fill="#FFFFFF"/>\n'
                        '<rect x="36" y="24" width="6" height="20" rx="3" fill="#FFFFFF"/>\n')
    eye = ('<path d="M2 12 Q12 3 22 12 Q12 21 2 12 Z" fill="none" stroke="#5A5F66" '
           'stroke-width="1.8"/>\n<circle cx="12" cy="12" r="3.5" fill="#5A5F66"/>\n')
    return {
        "defaultImage": svg(64, 64,
                            '<rect x="1" y="1" width="62" height="62" rx="4" fill="#E6E8EB" '
                            'stroke="#9AA0A8" stroke-width="2"/>\n'
                            '<circle cx="22" cy="22" r="7" fill="#9AA0A8"/>\n'
                            '<path d="M6 54 L24 34 L34 44 L44 30 L58 54 Z" fill="#9AA0A8"/>\n'),
        "disabledWidget": svg(75, 75,
                              '<rect width="75" height="75" fill="#000000" fill-opacity="0.45"/>\n'
                              + "".join(f'<path d="M{o} 0 L{o - 75} 75" stroke="#FFFFFF" '
                                        f'stroke-opacity="0.25" stroke-width="5"/>\n'
                                        for o in range(0, 151, 25))),
        "showPassword": svg(24, 24, eye),
        "hidePassword": svg(24, 24, eye + '<path d="M4 20 L20 4" stroke="#5A5F66" '
                                          'stroke-width="2" stroke-linecap="round"/>\n'),
        "brandLogoZK": wordmark(240, 60, "ZENKOR", zk_mark, "#2B2E33"),
        "brandLogoNorvane": wordmark(260, 60, "NORVANE", norvane_mark, "#2B2E33"),
        "AppLogoZK": wordmark(280, 60, "Surfex App", surfex_mark, "#1F6FB2"),
        "AppLogoNorvane": wordmark(300, 60, "Norvane Panel", norvane_app_mark, "#3FA7D6"),
        "GreenTick": svg(24, 24, '<circle cx="12" cy="12" r="11" fill="#2EA44F"/>\n'
                                 '<path d="M6.5 12.5 L10.5 16.5 L17.5 8" fill="none" '
                                 'stroke="#FFFFFF" stroke-width="2.5" stroke-linecap="round" '
                                 'stroke-linejoin="round"/>\n'),
        "RedCross": svg(24, 24, '<circle cx="12" cy="12" r="11" fill="#D73A49"/>\n'
                                '<path d="M8 8 L16 16 M16 8 L8 16" stroke="#FFFFFF" '
                                'stroke-width="2.5" stroke-linecap="round"/>\n'),
    }


def demo_pictures():
    from PIL import Image, ImageDraw

    pictures = {}

    def gradient(width, height, top, bottom):
        image = Image.new("RGB", (width, height))
        draw = ImageDraw.Draw(image)
        for y in range(height):
            t = y / max(1, height - 1)
            colour = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
            draw.line([(0, y), (width, y)], fill=colour)
        return image

    face = Image.new("RGBA", (160, 96), (0, 0, 0, 0))
    draw = ImageDraw.Draw(face)
    draw.rounded_rectangle([1, 1, 158, 94], radius=14, fill=(110, 255, 54, 255),
                           outline=(17, 18, 20, 255), width=3)
    draw.rounded_rectangle([12, 8, 148, 22], radius=7, fill=(190, 255, 165, 255))
    pictures["ButtonFace"] = face
    pictures["BackgroundLandscape"] = gradient(1024, 640, (38, 44, 54), (14, 16, 20))
    pictures["BackgroundPortrait"] = gradient(640, 1024, (30, 40, 58), (10, 12, 18))
    pictures["DividerHorizontal"] = gradient(800, 4, (90, 96, 104), (50, 54, 60))
    vertical = Image.new("RGB", (4, 600), (70, 76, 84))
    pictures["DividerVertical"] = vertical

    # The other brand's demo carries seventeen pictures: tiles and marks.
    tile_colours = [(63, 167, 214), (232, 74, 39), (46, 164, 79), (255, 209, 0),
                    (120, 94, 240), (240, 120, 180), (90, 200, 190), (200, 200, 200)]
    for index in range(17):
        size = 48 + 8 * (index % 4)
        image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        colour = tile_colours[index % len(tile_colours)] + (255,)
        if index % 3 == 0:
            draw.ellipse([2, 2, size - 3, size - 3], fill=colour)
        elif index % 3 == 1:
            draw.rounded_rectangle([2, 2, size - 3, size - 3], radius=size // 5, fill=colour)
        else:
            draw.polygon([(size // 2, 2), (size - 3, size - 3), (2, size - 3)], fill=colour)
        pictures[f"NorvaneTile{index + 1:02d}"] = image
    return pictures


def main():
    widgets = dict(plain_images())
    widgets.update(themed_images())
    for name, text in widgets.items():
        write(os.path.join(OUT, "widgets", name + ".svg"), text)
    for name, text in interface_images().items():
        write(os.path.join(OUT, "interface", name + ".svg"), text)
    os.makedirs(os.path.join(OUT, "demo"), exist_ok=True)
    for name, image in demo_pictures().items():
        image.save(os.path.join(OUT, "demo", name + ".png"), optimize=True)
    print(f"{len(widgets)} widget images, {len(interface_images())} interface images")
    return 0


if __name__ == "__main__":
    sys.exit(main())
