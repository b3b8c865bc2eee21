#!/usr/bin/env python3
"""Makes a complete brindlex node for a toss: N inbound TICs with their files, 10 Echo areas
that each take files from one sender and pass them on to L receiving links.

    gen_node.py N L DIR [--size B] [--seed S]     make the node in DIR (created, must be empty)
    gen_node.py N L DIR --check                   after a toss: N files stored, N*L TICs
                                                  written, 2*N*L messages, the inbound empty

The node is 2:5020/1; the sender 2:5020/2 is Rw in every area, the links 2:5021/1..L are Ro.
Every TIC carries the sender's password and the standard CRC-32 of its file. Paths in the
node are relative, so the node can be copied; a file attach names the stored file by its
absolute path, which must fit 71 characters (the generator refuses a DIR too deep for that).
"""
import argparse
import os
import random
import sys
import zlib

AREAS = 10
OWN = '2:5020/1'
SENDER = '2:5020/2'
SENDER_PW = 'SENDPW'
SUBJECT_MAX = 71


def area_tag(a):
    return 'AREA%02d' % a


def link_address(j):
    return '2:5021/%d' % (j + 1)


def link_password(j):
    return 'LPW%d' % (j + 1)


def file_name(i):
    return 'F%07d.BIN' % i


def tic_name(i):
    return 'T%07d.TIC' % i


def area_of(i):
    return i % AREAS


def config_text(links):
    lines = [
        '; brindlex.ctl made by bench/gen_node.py',
        'Address %s' % OWN,
        'Sysop Bench Sysop',
        'LogFile brindlex.log',
        'Inbound IN',
        'Netmail NETMAIL',
        'Passwords passwd.lst',
        '',
    ]
    for a in range(AREAS):
        lines += ['Echo %s' % area_tag(a), 'Desc Bench area %d' % a,
                  'Path FILES\\%s\\' % area_tag(a), 'Rw %s' % SENDER]
        lines += ['Ro %s' % link_address(j) for j in range(links)]
        lines.append('')
    return '\r\n'.join(lines)


def passwords_text(links):
    lines = ['%s %s' % (SENDER, SENDER_PW)]
    lines += ['%s %s' % (link_address(j), link_password(j)) for j in range(links)]
    return '\r\n'.join(lines) + '\r\n'


def tic_text(i, crc):
    return ('Area %s\r\nOrigin %s\r\nFrom %s\r\nTo %s\r\nFile %s\r\nDesc Bench file %d\r\n'
            'Path %s 1700000000 Tue Nov 14 22:13:20 2023 UTC\r\nSeenBy %s\r\nCrc %08X\r\n'
            'Pw %s\r\n' % (area_tag(area_of(i)), SENDER, SENDER, OWN, file_name(i), i,
                           SENDER, SENDER, crc, SENDER_PW))


def payload(i, size, seed):
    return random.Random(seed * 1000003 + i).randbytes(size)


def make_node(root, n, links, size=4096, seed=1):
    """Writes the node into root (created if missing, refused when not empty)."""
    root = os.path.abspath(root)
    os.makedirs(root, exist_ok=True)
    if os.listdir(root):
        raise SystemExit('%s is not empty' % root)
    longest = os.path.join(root, 'FILES', area_tag(0), file_name(n))
    if len(longest) > SUBJECT_MAX:
        raise SystemExit('%s is too deep: a file attach names %s (more than %d characters)'
                         % (root, longest, SUBJECT_MAX))
    for sub in ['IN', 'NETMAIL', 'TICS'] + [os.path.join('FILES', area_tag(a))
                                            for a in range(AREAS)]:
        os.makedirs(os.path.join(root, sub))
    with open(os.path.join(root, 'brindlex.ctl'), 'w', newline='') as f:
        f.write(config_text(links))
    with open(os.path.join(root, 'passwd.lst'), 'w', newline='') as f:
        f.write(passwords_text(links))
    inbound = os.path.join(root, 'IN')
    for i in range(n):
        data = payload(i, size, seed)
        with open(os.path.join(inbound, file_name(i)), 'wb') as f:
            f.write(data)
        with open(os.path.join(inbound, tic_name(i)), 'w', newline='') as f:
            f.write(tic_text(i, zlib.crc32(data)))


def count_work(root):
    """(files stored, TICs written, messages written, TICs left in the inbound)."""
    stored = 0
    for a in range(AREAS):
        d = os.path.join(root, 'FILES', area_tag(a))
        if os.path.isdir(d):
            stored += sum(1 for e in os.listdir(d) if e.upper().endswith('.BIN'))
    tics = sum(1 for e in os.listdir(os.path.join(root, 'TICS'))
               if e.upper().startswith('BRDX') and e.upper().endswith('.TIC'))
    msgs = sum(1 for e in os.listdir(os.path.join(root, 'NETMAIL')) if e.upper().endswith('.MSG'))
    left = sum(1 for e in os.listdir(os.path.join(root, 'IN')) if e.upper().endswith('.TIC'))
    return stored, tics, msgs, left


def check_work(root, n, links):
    """'' when the toss did the whole work, else what is missing."""
    stored, tics, msgs, left = count_work(root)
    want = (n, n * links, 2 * n * links, 0)
    if (stored, tics, msgs, left) == want:
        return ''
    return ('stored %d of %d files, wrote %d of %d TICs and %d of %d messages, %d TICs left '
            'in IN' % (stored, n, tics, n * links, msgs, 2 * n * links, left))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('n', type=int, help='inbound TICs')
    ap.add_argument('links', type=int, help='receiving links per area')
    ap.add_argument('dir', help='node directory')
    ap.add_argument('--size', type=int, default=4096, help='bytes per file (default 4096)')
    ap.add_argument('--seed', type=int, default=1, help='seed of the file bytes (default 1)')
    ap.add_argument('--check', action='store_true', help='check a tossed node instead')
    args = ap.parse_args(argv)
    if args.n < 0 or args.links < 0 or args.size < 0:
        ap.error('N, L and the size must not be negative')
    if args.check:
        problem = check_work(args.dir, args.n, args.links)
        print(problem or 'complete: %d files stored, %d TICs, %d messages'
              % (args.n, args.n * args.links, 2 * args.n * args.links))
        return 1 if problem else 0
    make_node(args.dir, args.n, args.links, args.size, args.seed)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
