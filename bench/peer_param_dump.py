#!/usr/bin/python3
"""The reference peer of bench_cli_commands: what a user would write with pyserial instead of
the tool. Reads parameters 0 ... 31 of one drive, one request at a time, and prints "N: VALUE".

Usage: peer_param_dump.py PORT DRIVE_ID
"""
import struct
import sys

import serial

START1, START2, END2 = 0xBB, 0xCC, 0xEE
GET_PARAMETER = 16


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def stuffed(values):
    out = bytearray()
    for b in values:
        if b == START1:
            out.append(START1)
        out.append(b)
    return out


def frame(drive, command, payload):
    body = bytes([drive, command]) + stuffed([len(payload)]) + stuffed(payload)
    crc = crc16(body)
    return bytes([START1, START2]) + body + bytes([crc & 0xFF, crc >> 8, START1, END2])


class Reader:
    """Takes one reply frame off the line; bytes beyond it stay for the next call."""

    def __init__(self, port):
        self.port = port
        self.buffer = bytearray()
        self.pos = 0

    def byte(self):
        while self.pos >= len(self.buffer):
            chunk = self.port.read(max(1, self.port.in_waiting))
            if not chunk:
                raise TimeoutError("no reply")
            del self.buffer[:self.pos]
            self.pos = 0
            self.buffer += chunk
        b = self.buffer[self.pos]
        self.pos += 1
        return b

    def unstuffed(self, raw):
        b = self.byte()
        raw.append(b)
        if b == START1:
            b = self.byte()
            raw.append(b)
        return b

    def reply(self):
        while True:
            while self.byte() != START1:
                pass
            if self.byte() == START2:
                break
        raw = bytearray([self.byte(), self.byte()])
        length = self.unstuffed(raw)
        payload = bytes(self.unstuffed(raw) for _ in range(length))
        crc = self.byte() | self.byte() << 8
        self.byte()
        self.byte()
        if crc != crc16(raw):
            raise ValueError("bad CRC")
        return raw[0], raw[1], payload


def main():
    port, drive = sys.argv[1], int(sys.argv[2])
    with serial.Serial(port, 115200, timeout=1.2) as line:
        reader = Reader(line)
        for number in range(32):
            line.write(frame(drive, GET_PARAMETER, bytes([number])))
            while True:
                rid, command, payload = reader.reply()
                if rid == drive and command == GET_PARAMETER:
                    break
            if len(payload) < 5 or 128 <= payload[0] <= 137:
                sys.exit("parameter %d: refused or short reply" % number)
            print("%d: %d" % (number, struct.unpack("<i", payload[1:5])[0]))


if __name__ == "__main__":
    main()
