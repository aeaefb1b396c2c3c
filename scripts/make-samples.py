#!/usr/bin/env python3
"""Writes the sample programs data/REI*.zkw: code page 932, every line ending in CR LF.

Every line is a text of the command vocabulary, spelt exactly as the editor stores it
(half-width katakana in "ｶｳﾝﾀ", the runs of spaces included).
"""
import pathlib

def out(n, on):
    return f"出力  {n}  {'ON' if on else 'OFF'}"

def wait(sec):
    return "時間  0.5  秒" if sec == 0.5 else f"時間  {str(sec).ljust(2)} 秒"

def jump(line):
    return f"飛べ  {str(line).ljust(2)}行へ"

def count(times, line):
    return f"ｶｳﾝﾀ {str(times).ljust(2)}回 " + jump(line)

def input_on(line):
    return "入力 ON " + jump(line)

def input_off(line):
    return "入力 OFF " + jump(line)

def my_command(name):
    return "マイ命令  " + name

SAMPLES = {
    # A lamp that blinks five times.
    "REI1.zkw": [out(1, True), wait(0.5), out(1, False), wait(0.5), count(4, 1)],
    # A traffic light on signal A of the crossing simulator: 3 green, 2 yellow, 1 red, three
    # rounds.
    "REI2.zkw": [out(3, True), wait(5), out(3, False),
                 out(2, True), wait(2), out(2, False),
                 out(1, True), wait(5), out(1, False),
                 count(2, 1)],
    # Lamp 8 says "ready"; the run waits on line 2 until the input comes on.
    "REI3.zkw": [out(8, True), input_off(2), out(8, False),
                 out(1, True), wait(3), out(1, False)],
    # Two loops, one inside the other: lamp 1 blinks three times on each of two rounds.
    "REI4.zkw": [out(2, True), out(1, True), wait(0.5), out(1, False), wait(0.5), count(2, 2),
                 out(2, False), wait(1), count(1, 1)],
    # Calls REI6.zkw as a my-command, then lights lamp 1; twice.
    "REI5.zkw": [my_command("REI6.zkw"), out(1, True), wait(1), out(1, False), count(1, 1)],
    # The my-command of REI5.zkw: a light running over outputs 2 to 4.
    "REI6.zkw": [out(2, True), wait(0.5), out(2, False),
                 out(3, True), wait(0.5), out(3, False),
                 out(4, True), wait(0.5), out(4, False)],
    # The crossing (zekosim): outputs 1-3 light signal A red, yellow, green, 4-6 signal B, 7 and 8
    # the pedestrians' red and green. A stays green for about five seconds while lines 5 to 7
    # look at the push button; a press calls REI8.zkw for the pedestrians. Every colour goes
    # off before the next one comes on, so no head ever shows two colours.
    "REI7.zkw": [out(7, True), out(4, True), out(1, False), out(3, True),
                 input_off(7), my_command("REI8.zkw"), count(20, 5),
                 out(3, False), out(2, True), wait(2), out(2, False), out(1, True),
                 out(4, False), out(6, True), wait(5), out(6, False),
                 out(5, True), wait(2), out(5, False), jump(2)],
    # The my-command of REI7.zkw: A through yellow to red, then the pedestrians cross, their
    # green blinking at the end. Back in REI7.zkw, A is green again as it was at the call.
    "REI8.zkw": [out(3, False), out(2, True), wait(2), out(2, False), out(1, True),
                 out(7, False), out(8, True), wait(5),
                 out(8, False), wait(0.5), out(8, True), wait(0.5), count(3, 9),
                 out(8, False), out(7, True)],
}

def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "data"
    folder.mkdir(exist_ok=True)
    for name, lines in SAMPLES.items():
        assert len(lines) <= 20, name
        data = b"".join(line.encode("cp932") + b"\r\n" for line in lines)
        (folder / name).write_bytes(data)

if __name__ == "__main__":
    main()
