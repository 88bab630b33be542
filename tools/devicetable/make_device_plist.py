#!/usr/bin/python3
"""Writes resources/device.plist, the device-model table shipped in the bundle.

Each model gets a display name and, per interface language ("default" is English), the rows
the device information screen shows: "CPU" rows under the hardware heading, then "Hardware"
rows. Raise VERSION whenever the rows change, so that installed apps take the new table.
Run from the repository root: /usr/bin/python3 tools/devicetable/make_device_plist.py
"""
import plistlib
import sys
from pathlib import Path

VERSION = 2014061802

LABELS = {
    "default": {"chip": "Architecture", "cores": "Cores", "clock": "Clock speed", "gpu": "Graphics cores",
                "ram": "Memory", "screen": "Display", "resolution": "Resolution",
                "camera": "Rear camera", "released": "Released"},
    "zh-Hans": {"chip": "架构", "cores": "核心数", "clock": "主频", "gpu": "图形处理器",
                "ram": "内存", "screen": "屏幕", "resolution": "分辨率", "camera": "后置摄像头",
                "released": "发布时间"},
    "zh-Hant": {"chip": "架構", "cores": "核心數", "clock": "時脈", "gpu": "圖形處理器",
                "ram": "記憶體", "screen": "螢幕", "resolution": "解析度", "camera": "後置相機",
                "released": "發表時間"},
    "ja": {"chip": "アーキテクチャ", "cores": "コア数", "clock": "クロック周波数", "gpu": "グラフィックス",
           "ram": "メモリ", "screen": "ディスプレイ", "resolution": "解像度", "camera": "背面カメラ",
           "released": "発売日"},
}
LABELS["en"] = LABELS["default"]

# model, name, chip, cores, clock, gpu, ram, screen, resolution, camera, released
MODELS = [
    ("iPhone3,1", "iPhone 4", "32-bit", "1", "800 MHz", "1 core", "512 MB",
     "3.5 inch", "960 x 640", "5 MP", "2010-06"),
    ("iPhone3,2", "iPhone 4", "32-bit", "1", "800 MHz", "1 core", "512 MB",
     "3.5 inch", "960 x 640", "5 MP", "2012-02"),
    ("iPhone3,3", "iPhone 4 (CDMA)", "32-bit", "1", "800 MHz", "1 core", "512 MB",
     "3.5 inch", "960 x 640", "5 MP", "2011-02"),
    ("iPhone4,1", "iPhone 4S", "32-bit", "2", "800 MHz", "2 cores", "512 MB",
     "3.5 inch", "960 x 640", "8 MP", "2011-10"),
    ("iPhone5,1", "iPhone 5", "32-bit", "2", "1.3 GHz", "3 cores", "1 GB",
     "4 inch", "1136 x 640", "8 MP", "2012-09"),
    ("iPhone5,2", "iPhone 5", "32-bit", "2", "1.3 GHz", "3 cores", "1 GB",
     "4 inch", "1136 x 640", "8 MP", "2012-09"),
    ("iPhone5,3", "iPhone 5c", "32-bit", "2", "1.3 GHz", "3 cores", "1 GB",
     "4 inch", "1136 x 640", "8 MP", "2013-09"),
    ("iPhone5,4", "iPhone 5c", "32-bit", "2", "1.3 GHz", "3 cores", "1 GB",
     "4 inch", "1136 x 640", "8 MP", "2013-09"),
    ("iPhone6,1", "iPhone 5s", "64-bit", "2", "1.3 GHz", "4 clusters", "1 GB",
     "4 inch", "1136 x 640", "8 MP", "2013-09"),
    ("iPhone6,2", "iPhone 5s", "64-bit", "2", "1.3 GHz", "4 clusters", "1 GB",
     "4 inch", "1136 x 640", "8 MP", "2013-09"),
    ("iPod4,1", "iPod touch 4", "32-bit", "1", "800 MHz", "1 core", "256 MB",
     "3.5 inch", "960 x 640", "0.7 MP", "2010-09"),
    ("iPod5,1", "iPod touch 5", "32-bit", "2", "800 MHz", "2 cores", "512 MB",
     "4 inch", "1136 x 640", "5 MP", "2012-10"),
    ("iPad2,1", "iPad 2", "32-bit", "2", "1 GHz", "2 cores", "512 MB",
     "9.7 inch", "1024 x 768", "0.7 MP", "2011-03"),
    ("iPad2,5", "iPad mini", "32-bit", "2", "1 GHz", "2 cores", "512 MB",
     "7.9 inch", "1024 x 768", "5 MP", "2012-11"),
    ("iPad3,4", "iPad 4", "32-bit", "2", "1.4 GHz", "4 cores", "1 GB",
     "9.7 inch", "2048 x 1536", "5 MP", "2012-11"),
    ("iPad4,1", "iPad Air", "64-bit", "2", "1.4 GHz", "4 clusters", "1 GB",
     "9.7 inch", "2048 x 1536", "5 MP", "2013-11"),
    ("iPad4,4", "iPad mini Retina", "64-bit", "2", "1.3 GHz", "4 clusters",
     "1 GB", "7.9 inch", "2048 x 1536", "5 MP", "2013-11"),
]


def facts(labels, row):
    chip, cores, clock, gpu, ram, screen, resolution, camera, released = row
    return {
        "CPU": [[labels["chip"], chip], [labels["cores"], cores], [labels["clock"], clock],
                [labels["gpu"], gpu]],
        "Hardware": [[labels["ram"], ram], [labels["screen"], screen],
                     [labels["resolution"], resolution], [labels["camera"], camera],
                     [labels["released"], released]],
    }


def table():
    return {model: {"Name": name,
                    "DeviceInformation": {lang: facts(labels, row)
                                          for lang, labels in LABELS.items()}}
            for model, name, *row in MODELS}


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path("resources/device.plist")
    data = plistlib.dumps({"deviceData": table(), "version": {"d.v.l": VERSION}})
    # The bundle's property lists carry no document-type line; readers do not need one.
    data = b"".join(line for line in data.splitlines(keepends=True)
                    if not line.startswith(b"<!DOCTYPE"))
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
