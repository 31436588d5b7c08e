#!/usr/bin/env python3
"""Times the results of the largest RC ladder (10 000 sections in transient)
written two ways: into the local data file by a console run, and through the
shared-memory blocks of the remote result sink to a front end (this script)
that copies every block out. Prints seconds and values per second of each
and their ratio.

usage: frontend_timing.py [SIM]   (default: build/program/sim beside this folder)
"""
import mmap
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sim_timing import ROOT, rc_ladder  # noqa: E402

HEADER = struct.Struct('<hHIi')
# A result link's messages carry no tag: the payload follows the length.
LINK_HEADER = struct.Struct('<hHI')


def block(text):
    data = text.encode()
    return struct.pack('<i', len(data)) + data


def message(kind, payload=b''):
    return HEADER.pack(kind, 0, HEADER.size + len(payload), 0) + payload


def link_message(kind, payload=b''):
    return LINK_HEADER.pack(kind, 0, LINK_HEADER.size + len(payload)) + payload


def read_string(data, at):
    (length,) = struct.unpack_from('<i', data, at)
    return data[at + 4:at + 4 + length].decode(), at + 4 + length


class Pool:
    """The program's shared-block pool, opened by name."""

    def __init__(self, name):
        fd = os.open('/dev/shm' + name, os.O_RDWR)
        self.map = mmap.mmap(fd, os.fstat(fd).st_size)
        os.close(fd)
        self.block_bytes, count = struct.unpack_from('<QQ', self.map, 0)
        self.data_at = 64 + (count * 4 + 63) // 64 * 64

    def take(self, index, size):
        start = self.data_at + index * self.block_bytes
        copy = bytes(self.map[start:start + size])
        struct.pack_into('<I', self.map, 64 + 4 * index, 0)
        return copy


PIECE = -32768


class Receiver:
    """Reads a socket's messages into one buffer, putting the pieces of a long
    message together."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = bytearray(1 << 17)
        self.pieces = bytearray()

    def receive(self):
        """The next whole message; empty when the peer has gone."""
        while True:
            size = self.sock.recv_into(self.buffer)
            if size == 0:
                return b''
            kind, _, _, more = HEADER.unpack_from(self.buffer)
            if kind != PIECE:
                return bytes(self.buffer[:size])
            self.pieces += self.buffer[HEADER.size:size]
            if not more:
                whole, self.pieces = bytes(self.pieces), bytearray()
                return whole


def serve_link(link, counts):
    """Answers the data link's messages until the program ends its data."""
    pool = None
    receiver = Receiver(link)
    while True:
        data = receiver.receive()
        if not data:
            return
        kind = LINK_HEADER.unpack_from(data)[0]
        payload = data[LINK_HEADER.size:]
        if kind == 1:
            link.send(link_message(3, block('tran1') + struct.pack('<i', 0)))
        elif kind == 4:
            pool = Pool(read_string(payload, 0)[0])
            link.send(link_message(30, struct.pack('<i', 0)))
        elif kind == 6:
            (count,) = struct.unpack_from('<i', payload)
            link.send(link_message(7, struct.pack('<ii', 0, count) + struct.pack('<%di' % count, *([0] * count))))
        elif kind == 9:
            link.send(link_message(10, block('')))
        elif kind == 11:
            _, index, size = struct.unpack_from('<iqq', payload)
            counts[0] += len(pool.take(index, size)) // 8
            link.send(link_message(30, struct.pack('<i', 0)))
        elif kind == 21:
            # A batch of block registrations (kind 0) and segment ends (kind 1).
            at = read_string(payload, 0)[1]
            (count,) = struct.unpack_from('<i', payload, at)
            for entry, _, index, size in struct.iter_unpack('<iiqq', payload[at + 4:at + 4 + 24 * count]):
                if entry == 0:
                    counts[0] += len(pool.take(index, size)) // 8
            link.send(link_message(30, struct.pack('<i', 0)))
        elif kind == 17:
            # A viewer without probes: no live updates.
            link.send(link_message(18, struct.pack('<iii', 0, 0, 0)))
        elif kind == 24:
            return
        else:
            link.send(link_message(30, struct.pack('<i', 0)))


def remote_run(program, netlist, folder):
    ident = 'bench%d' % os.getpid()
    channels = os.path.join(os.environ.get('TMPDIR') or '/tmp', 'sim-channels-%d' % os.getuid())
    sim = subprocess.Popen([program, '/gui', '2', '/ident', ident], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    channel = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    for _ in range(500):
        try:
            channel.connect(os.path.join(channels, 'SIMFE_TRANSCEIVER_SIM' + ident))
            break
        except OSError:
            time.sleep(0.01)
    counts = [0]

    receiver = Receiver(channel)

    def command(text):
        channel.send(message(0, block(text) + block(folder) + block('')))
        while True:
            data = receiver.receive()
            kind, _, _, tag = HEADER.unpack_from(data)
            if tag > 0:
                # A request of the program: its variables (none), or the
                # printing of the results, done at once.
                answer = struct.pack('<i', 0) if kind == 15 else b''
                channel.send(HEADER.pack(kind, 0, HEADER.size + len(answer), -tag) + answer)
                continue
            if kind == 2:
                return struct.unpack_from('<i', data, HEADER.size)[0]
            if kind == 0:
                words = read_string(data, HEADER.size)[0].split()
                if words[:2] == ['CreateRemoteSimData', 'create']:
                    listener = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
                    path = os.path.join(channels, words[3])
                    if os.path.exists(path):
                        os.unlink(path)
                    listener.bind(path)
                    listener.listen(1)
                    link, _ = listener.accept()
                    listener.close()
                    os.unlink(path)
                    # The link is served beside the command channel, as a front end does.
                    threading.Thread(target=serve_link, args=(link, counts), daemon=True).start()

    command('_OptionsInitialised')
    start = time.perf_counter()
    status = command('Run ' + netlist)
    seconds = time.perf_counter() - start
    channel.close()
    sim.wait()
    return status, seconds, counts[0]


def main():
    program = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'program', 'sim')
    with tempfile.TemporaryDirectory(prefix='sim-fe-bench-') as folder:
        netlist = os.path.join(folder, 'rc_ladder_10k_tran.cir')
        raw = os.path.join(folder, 'rc_ladder_10k_tran.raw')
        with open(netlist, 'w') as f:
            f.write('\n'.join(rc_ladder(10000)) + '\n')
        start = time.perf_counter()
        run = subprocess.run([program, netlist, raw], cwd=folder, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local_seconds = time.perf_counter() - start
        local_values = (os.path.getsize(raw) - open(raw, 'rb').read().index(b'Binary:\n') - 8) // 8
        status, remote_seconds, remote_values = remote_run(program, netlist, folder)
        print('local data file   exit %d  %8.3f s  %9d values  %10.3g values/s' %
              (run.returncode, local_seconds, local_values, local_values / local_seconds))
        print('shared blocks     reply %d %8.3f s  %9d values  %10.3g values/s' %
              (status, remote_seconds, remote_values, remote_values / remote_seconds))
        print('throughput ratio (shared blocks / local file): %.2f' %
              ((remote_values / remote_seconds) / (local_values / local_seconds)))


if __name__ == '__main__':
    main()
