#!/usr/bin/python3
"""Writes the two app-list property lists of resources/:

- "url__proname.plist": the URL-scheme library the bundle ships until a newer one is downloaded.
  "list" maps the process names of desktop applications (as the kernel keeps them: at most 15
  characters, so longer names are cut) to the URL schemes they register, several joined by ",";
  "unique_appnames" holds applications that register no scheme but whose process name alone
  tells which application it is. Its "version" stays below the maker's service's, so the first
  check downloads the service's library.
- "sysproc_filter_to_show.plist": the system services of a usual Linux machine, keyed by their
  exact process name, each with the names shown for it ("en", "Cn", "tw") and an id of its own.

Only the standard library is needed. Run from anywhere:
/usr/bin/python3 tools/appbundles/make_app_library.py
"""
import os
import plistlib

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "resources"))

LIBRARY_VERSION = "20131101"

# process name, URL schemes
SCHEME_APPS = [
    ("slack", "slack"),
    ("zoom", "zoommtg,zoomus"),
    ("spotify", "spotify"),
    ("steam", "steam"),
    ("Discord", "discord"),
    ("telegram-desktop", "tg"),
    ("signal-desktop", "sgnl,signalcaptcha"),
    ("element-desktop", "element"),
    ("code", "vscode"),
    ("obsidian", "obsidian"),
    ("skypeforlinux", "skype"),
    ("teams", "msteams"),
    ("transmission-gtk", "magnet"),
    ("qbittorrent", "magnet"),
    ("lutris", "lutris"),
    ("heroic", "heroic"),
    ("bitwarden", "bitwarden"),
    ("logseq", "logseq"),
]

UNIQUE_APPS = ["gimp-2.10", "inkscape", "blender", "krita", "audacity", "vlc", "soffice.bin",
               "darktable", "kdenlive", "shotwell", "rhythmbox", "gnome-calculator", "gedit",
               "evince"]

# process name, English, simplified Chinese, traditional Chinese
SYSTEM_SERVICES = [
    ("systemd", "System and service manager", "系统和服务管理器", "系統和服務管理器"),
    ("init", "System start-up", "系统启动进程", "系統啟動程序"),
    ("systemd-journald", "System log", "系统日志", "系統日誌"),
    ("systemd-logind", "Login manager", "登录管理", "登入管理"),
    ("systemd-udevd", "Device manager", "设备管理", "裝置管理"),
    ("systemd-resolved", "Name resolution", "域名解析", "網域名稱解析"),
    ("systemd-timesyncd", "Time synchronisation", "时间同步", "時間同步"),
    ("systemd-networkd", "Network manager", "网络管理", "網路管理"),
    ("systemd-oomd", "Memory pressure guard", "内存压力守护", "記憶體壓力守護"),
    ("dbus-daemon", "Message bus", "消息总线", "訊息匯流排"),
    ("dbus-broker", "Message bus", "消息总线", "訊息匯流排"),
    ("NetworkManager", "Network connections", "网络连接", "網路連線"),
    ("ModemManager", "Mobile broadband", "移动宽带", "行動寬頻"),
    ("wpa_supplicant", "Wi-Fi security", "无线网络安全", "無線網路安全"),
    ("avahi-daemon", "Local service discovery", "本地服务发现", "本機服務探索"),
    ("cron", "Scheduled tasks", "计划任务", "排程工作"),
    ("rsyslogd", "System log", "系统日志", "系統日誌"),
    ("sshd", "Remote login", "远程登录", "遠端登入"),
    ("polkitd", "Authorisation", "授权管理", "授權管理"),
    ("udisksd", "Disk manager", "磁盘管理", "磁碟管理"),
    ("upowerd", "Power manager", "电源管理", "電源管理"),
    ("accounts-daemon", "User accounts", "用户账户", "使用者帳號"),
    ("cupsd", "Printing", "打印服务", "列印服務"),
    ("cups-browsed", "Printer discovery", "打印机发现", "印表機探索"),
    ("bluetoothd", "Bluetooth", "蓝牙", "藍牙"),
    ("thermald", "Temperature control", "温度控制", "溫度控制"),
    ("irqbalance", "Interrupt balancing", "中断均衡", "中斷平衡"),
    ("snapd", "Snap packages", "Snap 软件包", "Snap 套件"),
    ("containerd", "Container runtime", "容器运行时", "容器執行環境"),
    ("dockerd", "Container engine", "容器引擎", "容器引擎"),
    ("chronyd", "Time synchronisation", "时间同步", "時間同步"),
    ("colord", "Colour profiles", "色彩配置", "色彩設定檔"),
    ("rtkit-daemon", "Real-time scheduling", "实时调度", "即時排程"),
    ("packagekitd", "Software updates", "软件更新", "軟體更新"),
    ("fwupd", "Firmware updates", "固件更新", "韌體更新"),
    ("power-profiles-daemon", "Power profiles", "电源模式", "電源模式"),
    ("agetty", "Text console", "文本控制台", "文字主控台"),
    ("Xorg", "Display server", "显示服务器", "顯示伺服器"),
    ("Xwayland", "X compatibility", "X 兼容层", "X 相容層"),
    ("gdm3", "Login screen", "登录界面", "登入畫面"),
    ("lightdm", "Login screen", "登录界面", "登入畫面"),
    ("sddm", "Login screen", "登录界面", "登入畫面"),
    ("gnome-shell", "Desktop shell", "桌面外壳", "桌面外殼"),
    ("plasmashell", "Desktop shell", "桌面外壳", "桌面外殼"),
    ("pipewire", "Audio and video", "音视频服务", "影音服務"),
    ("pipewire-pulse", "Sound server", "声音服务", "聲音服務"),
    ("wireplumber", "Audio session manager", "音频会话管理", "音訊工作階段管理"),
    ("pulseaudio", "Sound server", "声音服务", "聲音服務"),
    ("gvfsd", "Virtual file systems", "虚拟文件系统", "虛擬檔案系統"),
    ("at-spi-bus-laun", "Accessibility bus", "辅助功能总线", "輔助功能匯流排"),
]

# What the kernel keeps of a process name: its first 15 bytes.
COMM_LENGTH = 15


def comm(name):
    return name.encode("utf-8")[:COMM_LENGTH].decode("utf-8", "ignore")


def write(name, value):
    with open(os.path.join(OUT, name), "wb") as out:
        plistlib.dump(value, out, fmt=plistlib.FMT_XML, sort_keys=True)


def main():
    library = {
        "version": LIBRARY_VERSION,
        "list": [{"url": url, "proname": comm(name)} for name, url in SCHEME_APPS],
        "unique_appnames": [comm(name) for name in UNIQUE_APPS],
    }
    write("url__proname.plist", library)
    services = {}
    for name, en, cn, tw in SYSTEM_SERVICES:
        process = comm(name)
        services[process] = {"id": "sys." + process, "en": en, "Cn": cn, "tw": tw, "lo": ""}
    write("sysproc_filter_to_show.plist", services)


if __name__ == "__main__":
    main()
