#!/usr/bin/python3
"""Writes the app-list bundles of resources/ and their icons:

- "blacklistlocal.bundle": the built-in blacklist ("blacklistlocal.plist", an array of
  {"scm", "appname", "dangerinfo", "icon"}) and each app's icon as "<icon>.jpg". Apps of this
  list are made up; a downloaded list replaces it once its version is newer.
- "predefinedApps.bundle": the apps the memory and storage screens show beside the installed
  ones ("predefined.plist", an array of {"icon", "df", <language>: name}), with their icons as
  "<icon>.png" in "ios6" (glossy) and "ios7" (flat).
- "reviewApps.bundle": the apps shown instead while the clean module is switched off, the same
  list format, icons at the bundle's top.
- "mbAppInfoPlaceholder.png" (and "@2x"): what an app's icon shows until it is loaded.

Needs Debian's python3-cairo and python3-pil. Run from anywhere:
/usr/bin/python3 tools/appbundles/make_app_bundles.py
"""
import io
import math
import os
import plistlib
import shutil

import cairo
from PIL import Image

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "resources"))

BLACKLIST = [
    ("lanternglow", (0.93, 0.62, 0.12), "L",
     {"default": "Lantern Glow", "zh-Hans": "萤光手电", "zh-Hant": "螢光手電",
      "ja": "ランタングロー"},
     {"default": "Keeps the camera light and your location on in the background.",
      "zh-Hans": "在后台持续开启闪光灯并读取位置。",
      "zh-Hant": "在背景持續開啟閃光燈並讀取位置。",
      "ja": "バックグラウンドでライトと位置情報を使い続けます。"}),
    ("wallpaperwhirl", (0.55, 0.27, 0.78), "W",
     {"default": "Wallpaper Whirl", "zh-Hans": "壁纸旋风", "zh-Hant": "桌布旋風",
      "ja": "壁紙ワール"},
     {"default": "Downloads large files over mobile data without asking.",
      "zh-Hans": "未经询问就用移动数据下载大文件。",
      "zh-Hant": "未經詢問就用行動數據下載大型檔案。",
      "ja": "確認なしにモバイル通信で大きなファイルをダウンロードします。"}),
    ("batteryoracle", (0.2, 0.62, 0.36), "B",
     {"default": "Battery Oracle", "zh-Hans": "电池先知", "zh-Hant": "電池先知",
      "ja": "バッテリーオラクル"},
     {"default": "Stays awake in the background and drains the battery.",
      "zh-Hans": "在后台常驻运行，耗电严重。",
      "zh-Hant": "在背景常駐執行，耗電嚴重。",
      "ja": "バックグラウンドで動き続け、電池を消耗します。"}),
]

# icon, colour, letter, English, simplified Chinese, traditional Chinese, Japanese
PREDEFINED = [
    ("mail", (0.16, 0.47, 0.9), "M", "Mail", "邮件", "郵件", "メール"),
    ("browser", (0.1, 0.6, 0.86), "B", "Browser", "浏览器", "瀏覽器", "ブラウザ"),
    ("music", (0.93, 0.27, 0.38), "M", "Music", "音乐", "音樂", "ミュージック"),
    ("photos", (0.98, 0.66, 0.15), "P", "Photos", "照片", "照片", "写真"),
    ("messages", (0.3, 0.78, 0.33), "M", "Messages", "信息", "訊息", "メッセージ"),
    ("maps", (0.42, 0.7, 0.5), "M", "Maps", "地图", "地圖", "マップ"),
    ("weather", (0.25, 0.6, 0.95), "W", "Weather", "天气", "天氣", "天気"),
    ("camera", (0.45, 0.47, 0.5), "C", "Camera", "相机", "相機", "カメラ"),
]

REVIEW = [
    ("notes", (0.98, 0.8, 0.2), "N", "Notes", "备忘录", "備忘錄", "メモ"),
    ("calculator", (0.35, 0.35, 0.38), "C", "Calculator", "计算器", "計算機", "計算機"),
    ("clock", (0.15, 0.15, 0.17), "C", "Clock", "时钟", "時鐘", "時計"),
    ("calendar", (0.9, 0.25, 0.22), "C", "Calendar", "日历", "行事曆", "カレンダー"),
]


def rounded(cr, x, y, w, h, r):
    """A closed rounded-rectangle path."""
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    cr.close_path()


def icon(size, colour, letter, glossy):
    """An app icon: a rounded square in the app's colour with its letter. The glossy look has a
    top-lit gradient and a highlight over the upper half; the flat one is a single colour."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    cr = cairo.Context(surface)
    rounded(cr, 0, 0, size, size, size * (0.16 if glossy else 0.22))
    if glossy:
        fill = cairo.LinearGradient(0, 0, 0, size)
        fill.add_color_stop_rgb(0, *(min(1.0, c * 1.25 + 0.08) for c in colour))
        fill.add_color_stop_rgb(1, *(c * 0.7 for c in colour))
        cr.set_source(fill)
    else:
        cr.set_source_rgb(*colour)
    cr.fill_preserve()
    cr.save()
    cr.clip()
    cr.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL,
                        cairo.FONT_WEIGHT_BOLD if glossy else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size * 0.56)
    extents = cr.text_extents(letter)
    cr.move_to((size - extents.width) / 2 - extents.x_bearing,
               (size - extents.height) / 2 - extents.y_bearing)
    cr.set_source_rgb(1, 1, 1)
    cr.show_text(letter)
    if glossy:
        cr.new_path()
        cr.arc(size / 2, -size * 0.55, size * 1.05, 0, 2 * math.pi)
        shine = cairo.LinearGradient(0, 0, 0, size / 2)
        shine.add_color_stop_rgba(0, 1, 1, 1, 0.45)
        shine.add_color_stop_rgba(1, 1, 1, 1, 0.08)
        cr.set_source(shine)
        cr.fill()
    cr.restore()
    return surface


def write_png(surface, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    surface.write_to_png(path)


def write_jpg(surface, path):
    """JPEG has no transparency: the corners come out white; the warning strip rounds them off."""
    data = io.BytesIO()
    surface.write_to_png(data)
    data.seek(0)
    rgba = Image.open(data).convert("RGBA")
    flat = Image.new("RGB", rgba.size, (255, 255, 255))
    flat.paste(rgba, mask=rgba.split()[3])
    os.makedirs(os.path.dirname(path), exist_ok=True)
    flat.save(path, "JPEG", quality=90)


def write_plist(value, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        plistlib.dump(value, out, fmt=plistlib.FMT_XML, sort_keys=True)


def fresh(folder):
    """The bundle is written whole, so an icon dropped from a list leaves no file behind."""
    path = os.path.join(OUT, folder)
    shutil.rmtree(path, ignore_errors=True)
    return path


def make_blacklist():
    bundle = fresh("blacklistlocal.bundle")
    entries = []
    for name, colour, letter, names, danger in BLACKLIST:
        entries.append({"scm": name + "://", "appname": names, "dangerinfo": danger,
                        "icon": name})
        write_jpg(icon(72, colour, letter, glossy=False), os.path.join(bundle, name + ".jpg"))
    write_plist(entries, os.path.join(bundle, "blacklistlocal.plist"))


def app_list(apps):
    return [{"icon": name, "df": en, "zh-Hans": hans, "zh-Hant": hant, "ja": ja}
            for name, _, _, en, hans, hant, ja in apps]


def make_predefined():
    bundle = fresh("predefinedApps.bundle")
    write_plist(app_list(PREDEFINED), os.path.join(bundle, "predefined.plist"))
    for name, colour, letter, *_ in PREDEFINED:
        write_png(icon(57, colour, letter, glossy=True), os.path.join(bundle, "ios6", name + ".png"))
        write_png(icon(60, colour, letter, glossy=False),
                  os.path.join(bundle, "ios7", name + ".png"))


def make_review():
    bundle = fresh("reviewApps.bundle")
    write_plist(app_list(REVIEW), os.path.join(bundle, "predefined.plist"))
    for name, colour, letter, *_ in REVIEW:
        write_png(icon(60, colour, letter, glossy=False), os.path.join(bundle, name + ".png"))


def make_placeholder():
    """A light grey tile with a darker outline of an app's square in its middle."""
    for scale, suffix in ((1, ""), (2, "@2x")):
        size = 57 * scale
        surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
        cr = cairo.Context(surface)
        cr.scale(scale, scale)
        rounded(cr, 0, 0, 57, 57, 10)
        cr.set_source_rgb(0.88, 0.89, 0.9)
        cr.fill()
        rounded(cr, 17.5, 17.5, 22, 22, 5)
        cr.set_line_width(2.5)
        cr.set_source_rgb(0.66, 0.68, 0.7)
        cr.stroke()
        write_png(surface, os.path.join(OUT, f"mbAppInfoPlaceholder{suffix}.png"))


if __name__ == "__main__":
    make_blacklist()
    make_predefined()
    make_review()
    make_placeholder()
