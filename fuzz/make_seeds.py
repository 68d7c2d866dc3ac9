#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora in fuzz/corpus/<target>/ from small boards like
the ones the tests build.  Run it again after a record layout changes;
the files it writes are kept in the repository."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CUT = b"-8<-"


def name_field(name, width=36):
    return (name.encode("latin-1") + b"\0" * width)[:width]


def user_record(name, privilege=0xFE):
    r = bytearray(180)
    r[0:36] = name_field(name)
    r[140] = privilege
    return bytes(r)


def area_file(privilege, path):
    r = bytearray(64)
    r[2] = privilege
    p = path.encode() + b"\0"
    r[4:4 + len(p)] = p
    return bytes(r)


def message(to, text=b"Hello there.\r", frm="Sysop", subject="Hello", attribute=0):
    h = bytearray(190)
    h[0:36] = name_field(frm)
    h[36:72] = name_field(to)
    h[72:144] = name_field(subject, 72)
    h[144:164] = b"01 Jan 26  12:00:00\0"
    h[186:188] = struct.pack("<H", attribute)
    return bytes(h) + text + b"\0"


def text(cap, s):
    b = s.encode("latin-1")
    return bytes([len(b)]) + (b + b"\0" * cap)[:cap]


def area_record(high, level, path, area_no):
    r = bytearray(154)
    struct.pack_into("<hh", r, 0, high, level)
    r[4:45] = text(40, path)
    struct.pack_into("<h", r, 54, area_no)
    return bytes(r)


def mail_record(user_no, entries):
    r = bytearray(154)
    struct.pack_into("<hh", r, 0, user_no, len(entries))
    for k, (area, msg) in enumerate(entries):
        r[4 + k] = area
        struct.pack_into("<h", r, 54 + 2 * k, msg)
    return bytes(r)


def user_index(user_no, rec_no, key):
    return struct.pack("<hh", user_no, rec_no) + bytes([12]) + key


def data_index():
    areas = [area_record(12, 0, "C:\\OPUS\\MAIL", 1), area_record(40, 3, "C:\\OPUS\\ECHO", 7)]
    end = bytearray(areas[-1])
    struct.pack_into("<h", end, 0, 9999)
    mails = [mail_record(1, [(1, 3), (1, 12), (7, 9999 + 15)]), mail_record(2, [(7, 40)])]
    return b"".join(areas) + bytes(end) + b"".join(mails)


def users_index():
    return user_index(1, 3, name_field("Sysop")[:12]) + user_index(2, 4, name_field("Jo Caller")[:12])


def companion():
    r = text(40, "C:\\OPUS") + text(40, "C:\\OPUS\\MISC\\Ismail") + text(40, "C:\\OPUS\\MISC\\Nomail")
    r += text(40, "C:\\Opus\\Misc\\ShowFile")
    r += bytes([1, 0, 0, 4, 138, 143, 142, 143, 139, 139, 131])
    assert len(r) == 175
    return r


ECHO_TEXT = (b"\x01MSGID: 1:2/3 4567\rHi Jo,\r\x8dsee you at the meeting.\r\r"
             b"--- Opus\r * Origin: Test (1:2/3)\rSEEN-BY: 1/2 3/4\r\x01PATH: 1/2\r")

SEEDS = {
    "opus_files": {
        "users": b"\x00" + user_record("Sysop", 0x0A) + user_record("Jo Caller") + user_record("Al")[:100],
        "areas": b"\x01" + CUT.join([area_file(0xFE, "C:\\OPUS\\MAIL\\"), area_file(3, "ECHO\\"),
                                     area_file(0xFF, "\\"), b"\0" * 45]),
        "messages": b"\x16" + CUT.join([message("Jo Caller"), message("All-Users", attribute=4),
                                        message("Sysop", ECHO_TEXT, attribute=0x0C), message("jo caller")[:150]]),
        "names": b"\x03SYSTEM42.BBS",
        "msgname": b"\x0310000.MSG",
    },
    "index_files": {
        "compiled": data_index(),
        "no_mail": data_index()[:154 * 3],
        "no_areas": area_record(9999, 0, "", 0),
        # HighMsg 1 also names user 1 as the last caller for the refresh.
        "refresh": area_record(1, 0, "A1", 1) + area_record(9999, 0, "A1", 1)
                   + mail_record(1, [(1, 1), (1, 2), (1, 9999 + 3)]) + mail_record(2, [(1, 2)]),
    },
    "caller_lookup": {
        "found": CUT.join([user_record("Jo Caller"), users_index(), data_index()]),
        "report": CUT.join([user_record("Jo Caller"), user_index(2, 2, name_field("Jo Caller")[:12]),
                            area_record(5, 0, "C:\\A", 1) + area_record(9999, 0, "C:\\A", 1)
                            + mail_record(2, [(1, 1), (1, 9999 + 1), (1, 7)]),
                            message("Jo Caller", ECHO_TEXT, subject="Meeting")]),
        "not_found": CUT.join([user_record("jo caller"), users_index(), data_index()]),
        "short_caller": CUT.join([b"Jo", users_index(), data_index()]),
    },
    "message_reader": {
        "plain": message("Jo Caller"),
        "echomail": message("Jo Caller", ECHO_TEXT, subject="Meeting"),
        "lone_cr": message("Jo Caller", b"one\rtwo \r three\r\x1a\0x"),
        "long": message("Jo Caller", b"x" * 2100),
    },
    "display_file": {
        "screen": CUT.join([b"\x16\x01\x8fYou have mail!\r\n\x1a", b"General chat\r\nsecond line\r\n"]),
        "long_line": CUT.join([b"A" * 300 + b"\x1a" + b"B" * 10, b"D" * 100]),
    },
    "install_companion": {
        "initial": companion(),
        "long_lengths": bytes([200]) + companion()[1:],
    },
    "dos_path": {
        "board": CUT.join([b"C:\\OPUS\\USER.BBS", b"SYSTEM*.BBS", b"system7.bbs"]),
        "relative": CUT.join([b"ECHO\\12.MSG", b"*.MSG", b"12.msg"]),
        "up": CUT.join([b"C:\\OPUS\\ECHO\\..\\..\\Opus\\echo\\dir.bbs", b"?.MSG", b"1.MSG"]),
        "nodrive": CUT.join([b"Q:\\X", b"*", b"*"]),
    },
    "keyboard": {
        "plain": b"\x00abc\r\x1b[A\x1bOB\x08\n",
        "terminal": b"\x01\xc3\xa9\x1b[1;5C\x1b[15~\x1b\x7f\r",
        "line": b"\x1aSysop\x08p\r\x1b\r",
    },
    "standin_request": {
        "getvl3": b"? 5 GETVL3 1\r\n",
        "update": b"? 60 VL3 UPDATE 1\r\n",
        "answer": b"!000 00021\r\nJane Doe      Found\r\n",
        "progress": b"5 Messages Waiting \r\x1b[KReading C:\\OPUS\\1.MSG\r\x1b[K\xb3\xc4\r\n",
        "screen": "\u250c\u2500\u2510 VELLOTAR 3\u00df\n\n".encode() + b"\xff\xc3x\n",
        "block": b"\xe9\x5d\x00VL3 STANDIN DATA\x01\x00\x05\x00\x58\x02C:\\OPUS" + b"\x00" * 73,
    },
    "status_record": {
        "record": b"vl3watch status 1\npid 4242\nsince 2027-01-01 12:00:00\nlast line 1: getvl3 1: exit 0, 4 ms\n"
                  b"lines R1\nreport 1 2027-01-01 12:00:01 exit 0, 4 ms\nupdate - 2027-01-01 12:00:00 exit 0, 30 ms\n"
                  b"compile 2027-01-01 11:00:00 failed, exit 0, 9 ms: vl3: COMPILE: \x1b[2J\n",
    },
    "conf_import": {
        "vl3": b'# vl3 settings\nOutputPath=C:\\Opus\nMailFile=C:\\OPUS\\Misc\\Ismail\nNoMailFile=C:\\Opus\\Misc\\Nomail\nLinkFile=C:\\opus\\Misc\\Sysmess\nUserFile=C:\\Opus\\USER\nSystemPath=C:\\OPUS\nPauseAfterDisplay=yes\nCheckRcvdMail=yes\nCheckPrivilege=no\nDirectScreenWrite=no\nExcludeAreas=no\nIncludeAreas=no\nRescanOnUpdate=no\nShowMsgText=no\nEnableToAll=no\nActivateLog=no\nOutputFormat=4\nNameColour=138\nAreaNoColour=143\nMessageNoColour=142\nDescriptionColour=143\nPunctuationColour=139\nHeaderColour=139\nTextColour=131\nAreaList=\n',
        "getvl3": b'# getvl3 settings\nOutputPath=C:\\OPUS\nMailFile=C:\\OPUS\\MISC\\Ismail\nNoMailFile=C:\\OPUS\\MISC\\Nomail\nLinkFile=C:\\Opus\\Misc\\ShowFile\nPauseAfterDisplay=yes\nShowMsgText=no\nActivateLog=no\nOutputFormat=4\nNameColour=138\nAreaNoColour=143\nMessageNoColour=142\nDescriptionColour=143\nPunctuationColour=139\nHeaderColour=139\nTextColour=131\n',
        "hand": b'# vl3 settings\r\n# hand-written\r\nShowMsgText = yes\r\nMailFile=C:\\100%\\\xc3\xa9t\xc3\xa9%01\r\nAreaList=3,,12\r\nOutputFormat=9\r\n',
    },
    "index_report": {
        # Flags: Recd looked at, levels, All-Users mail on.
        "board": b"\x07" + CUT.join([b"Jo Caller", user_record("Sysop", 0x0A) + user_record("Jo Caller"),
                                     users_index(), data_index(),
                                     message("Jo Caller", frm="\x1b[31mEvil", subject="Caf\x82"),
                                     message("All-Users")]),
        "no_index": b"\x00" + CUT.join([b"Sysop", user_record("Sysop"), b"", b"",
                                       message("Sysop", attribute=4), message("Sysop")]),
    },
}

for target, seeds in SEEDS.items():
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
