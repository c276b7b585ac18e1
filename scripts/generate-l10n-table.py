#!/usr/bin/env python3
"""Writes src/core/l10n/l10n_table.cpp, the Chinese-to-English table of L10n.

Usage: scripts/generate-l10n-table.py TABLE.md [OUTPUT.cpp]

TABLE.md holds the table as markdown rows of two quoted texts,
    | "中文" | "English" |
under the level-one heading that contains --section (default "Translation
table"), up to the next level-one heading. Each text is copied character for
character. The build never runs this script: the generated file is checked in.
"""

import argparse
import pathlib
import re
import sys
import unicodedata

# Keys the screens look up that the source table leaves without an English text.
EXTRA_ENTRIES = [
    ("待处理", "pending"),
    ("未连接", "Not connected"),
    ("Codex 在 ", "Codex finished a turn in "),
    # The store's reports for a delivery whose local status could not be saved.
    ("排队失败，本地状态也未能保存；原文已保留。",
     "Queueing failed, and the local status could not be saved either. The original text was kept."),
    ("投递结果待确认，本地状态未能保存；原文已保留，请先到目标任务确认。",
     "Delivery is unconfirmed and the local status could not be saved. The original text was kept; check the target task first."),
    # The inbox's report of an edit refused while a delivery runs.
    ("正在投递，修改未保存，原文已恢复。",
     "A delivery is running. Your edit was not saved and the stored text is back."),
    # The shell's report of a remote server that could not start (the switch goes off).
    ("远程会话未能启动，已关闭。", "Remote sessions could not start and were switched off."),
    # Why remote continuation could not start: its send ledger.
    ("远程续接未启动：无法读取发送记录文件。",
     "Remote continuation did not start: the send ledger could not be read."),
    ("远程续接未启动：发送记录文件已损坏，已原样保留。请检查或移走该文件后再开启。",
     "Remote continuation did not start: the send ledger is damaged and was left as it is. Check or move the file, then turn it on again."),
    ("远程续接未启动：无法写入发送记录文件。",
     "Remote continuation did not start: the send ledger could not be written."),
    # The settings window: what the feedback mail holds, the sync folder, the package download.
    ("一般反馈 + 版本信息，从不包含想法内容。",
     "General feedback plus version details. Never idea content."),
    ("只含应用和系统的版本号，不含日志，也不含想法正文。",
     "Only the app and system versions. No logs, never idea text."),
    ("同步文件夹", "Sync folder"),
    ("选择…", "Choose…"),
    ("这个文件夹不能用于同步：其中的 account.json 无法读取。同步文件夹未更改。",
     "This folder can't be used for sync: its account.json can't be read. The sync folder was not changed."),
    ("这个文件夹不能用于同步：无法在那里创建或写入文件。同步文件夹未更改。",
     "This folder can't be used for sync: files can't be created or written there. The sync folder was not changed."),
    ("已下载，但没有可核对的校验值，未经校验。",
     "Downloaded, but no checksum could be checked, so it was not verified."),
    ("直接分发版：下载后用软件包管理器安装这个 .deb 即可替换旧版本。",
     "Direct download: install the downloaded .deb with your package manager to replace the old copy."),
    # The text editor's find bar and spelling menu.
    ("查找", "Find"),
    ("上一个", "Previous"),
    ("下一个", "Next"),
    ("完成", "Done"),
    ("无拼写建议", "No Guesses Found"),
    # The status item's count of waiting ideas, read out by screen readers.
    ("条待处理想法", "pending ideas"),
]

ROW = re.compile(r'^\| "(.*)" \| "(.*)" \|\s*$')


def read_rows(path, section):
    rows = []
    inside = False
    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        if line.startswith("# "):
            inside = section in line
            continue
        if inside:
            match = ROW.match(line)
            if match:
                rows.append((match.group(1), match.group(2)))
    return rows


def cpp_literal(text):
    out = []
    for ch in text:
        if ch in ('"', "\\"):
            out.append("\\" + ch)
        elif ch == " " or (ord(ch) < 0x80 and ch.isprintable()):
            out.append(ch)
        elif unicodedata.category(ch)[0] in ("Z", "C"):
            # Invisible characters (ideographic space …) stay visible in review.
            out.append("\\u%04X" % ord(ch))
        else:
            out.append(ch)
    return 'u"' + "".join(out) + '"'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("table")
    parser.add_argument("output", nargs="?",
                        default=str(pathlib.Path(__file__).resolve().parent.parent
                                    / "src/core/l10n/l10n_table.cpp"))
    parser.add_argument("--section", default="Translation table")
    parser.add_argument("--expect", type=int, default=299,
                        help="number of rows the table must have")
    args = parser.parse_args()

    rows = read_rows(args.table, args.section)
    if len(rows) != args.expect:
        sys.exit(f"expected {args.expect} rows, found {len(rows)}")
    entries = rows + EXTRA_ENTRIES
    keys = [key for key, _ in entries]
    duplicates = sorted({key for key in keys if keys.count(key) > 1})
    if duplicates:
        sys.exit("duplicate keys: " + ", ".join(duplicates))

    lines = [
        "// Generated by scripts/generate-l10n-table.py; edit the source table and rerun.",
        "// clang-format off",
        '#include "l10n/l10n_table.h"',
        "",
        "#include <array>",
        "",
        "namespace {",
        "",
        f"constexpr std::array<L10nTableEntry, {len(entries)}> entries{{{{",
    ]
    for key, english in entries:
        lines.append(f"    {{{cpp_literal(key)}, {cpp_literal(english)}}},")
    lines += [
        "}};",
        "",
        "} // namespace",
        "",
        "std::span<const L10nTableEntry> l10nTableEntries()",
        "{",
        "    return entries;",
        "}",
        "// clang-format on",
        "",
    ]
    pathlib.Path(args.output).write_text("\n".join(lines), encoding="utf-8")
    print(f"wrote {len(entries)} entries to {args.output}")


if __name__ == "__main__":
    main()
