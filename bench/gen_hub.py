#!/usr/bin/env python3
"""Makes a hub's node: A Echo areas that each take files from one sender and pass them on to
the same L links, by file attach or through a binkley-style OUTBOUND; or a robot's node of A
areas of L links with R requests waiting in NETMAIL.

    gen_hub.py toss N L DIR [--areas A] [--outbound] [--size B] [--seed S]
                                        N inbound TICs with their files, round the A areas
    gen_hub.py check N L DIR [--outbound]
                                        after a toss: N files stored, N*L TICs, and by file
                                        attach 2*N*L messages, through OUTBOUND 2*N*L flow
                                        lines; the inbound empty; prints the notes written
    gen_hub.py robot A L R DIR          R requests from the L links (each -AREAnnnn, a new area
                                        per request while there are areas)

The node is 2:5020/1; the sender 2:5020/2 is Rw in every area, the links 2:5021/1..L are Ro.
Every TIC carries the sender's password and the CRC-32 of its file. Paths in brindlex.ctl are
relative (OUTBOUND is OUTB\\); a file attach names the stored file by its absolute path, which
must fit 71 characters (a DIR too deep for that is refused).
"""
import argparse
import os
import random
import sys
import zlib

OWN = '2:5020/1'
SENDER = '2:5020/2'
SENDER_PW = 'SENDPW'
LINK_NET = 5021
SUBJECT_MAX = 71
MSG_HEADER = 190


def area_tag(a):
    return 'AREA%04d' % a


def link_address(j):
    return '2:%d/%d' % (LINK_NET, j + 1)


def link_password(j):
    return 'LPW%d' % (j + 1)


def file_name(i):
    return 'F%07d.BIN' % i


def tic_name(i):
    return 'T%07d.TIC' % i


def flow_name(j):
    """The link's flow file in OUTBOUND: net and node as eight hex digits."""
    return '%04x%04x.dlo' % (LINK_NET, j + 1)


def config_text(areas, links, outbound):
    lines = ['; brindlex.ctl made by bench/gen_hub.py', 'Address %s' % OWN,
             'Sysop Bench Sysop', 'LogFile brindlex.log', 'Inbound IN', 'Netmail NETMAIL',
             'Passwords passwd.lst']
    if outbound:
        lines.append('Outbound OUTB\\')
    lines.append('')
    ro = ['Ro %s' % link_address(j) for j in range(links)]
    for a in range(areas):
        lines += ['Echo %s' % area_tag(a), 'Desc Hub area %d' % a,
                  'Path FILES\\%s\\' % area_tag(a), 'Rw %s' % SENDER]
        lines += ro
        lines.append('')
    return '\r\n'.join(lines)


def passwords_text(links):
    lines = ['%s %s' % (SENDER, SENDER_PW)]
    lines += ['%s %s' % (link_address(j), link_password(j)) for j in range(links)]
    return '\r\n'.join(lines) + '\r\n'


def tic_text(i, area, crc):
    return ('Area %s\r\nOrigin %s\r\nFrom %s\r\nTo %s\r\nFile %s\r\nDesc Hub file %d\r\n'
            'Path %s 1700000000 Tue Nov 14 22:13:20 2023 UTC\r\nSeenBy %s\r\nCrc %08X\r\n'
            'Pw %s\r\n' % (area_tag(area), SENDER, SENDER, OWN, file_name(i), i, SENDER, SENDER,
                           crc, SENDER_PW))


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data.encode('ascii') if isinstance(data, str) else data)


def start_node(root, subdirs):
    root = os.path.abspath(root)
    os.makedirs(root, exist_ok=True)
    if os.listdir(root):
        raise SystemExit('%s is not empty' % root)
    for sub in subdirs:
        os.makedirs(os.path.join(root, sub))
    return root


def make_toss_node(root, n, links, areas=10, outbound=False, size=4096, seed=1):
    """N inbound TICs with their files; TIC i goes to area i % areas."""
    root = os.path.abspath(root)
    longest = os.path.join(root, 'FILES', area_tag(areas), file_name(n))
    if len(longest) > SUBJECT_MAX:
        raise SystemExit('%s is too deep: a file attach names %s (more than %d characters)'
                         % (root, longest, SUBJECT_MAX))
    subs = ['IN', 'NETMAIL', 'TICS'] + (['OUTB'] if outbound else [])
    root = start_node(root, subs + [os.path.join('FILES', area_tag(a)) for a in range(areas)])
    write(os.path.join(root, 'brindlex.ctl'), config_text(areas, links, outbound))
    write(os.path.join(root, 'passwd.lst'), passwords_text(links))
    rnd = random.Random(seed)
    for i in range(n):
        data = rnd.randbytes(size)
        write(os.path.join(root, 'IN', file_name(i)), data)
        write(os.path.join(root, 'IN', tic_name(i)), tic_text(i, i % areas, zlib.crc32(data)))


def request_bytes(number, j, text):
    """A request to the robot from link j, as a mailer stores it: header, text, NUL."""
    h = bytearray(MSG_HEADER)

    def put_text(at, width, s):
        b = s.encode('ascii')[:width - 1]
        h[at:at + len(b)] = b

    def put_word(at, v):
        h[at] = v & 0xFF
        h[at + 1] = (v >> 8) & 0xFF

    put_text(0, 36, 'Link Sysop')
    put_text(36, 36, 'FileMgr')
    put_text(72, 72, link_password(j))
    put_text(144, 20, '01 Jan 24  10:00:%02d' % (number % 60))
    for at, v in ((166, 1), (168, j + 1), (172, LINK_NET), (174, 5020), (176, 2), (178, 2),
                  (186, 0x0101)):
        put_word(at, v)
    return bytes(h) + text.replace('\n', '\r\n').encode('ascii') + b'\0'


def make_robot_node(root, areas, links, requests):
    """R requests 1.MSG..R.MSG, request r from link r % L asking to leave area r % A."""
    root = start_node(root, ['IN', 'NETMAIL', 'TICS'])
    write(os.path.join(root, 'brindlex.ctl'), config_text(areas, links, False))
    write(os.path.join(root, 'passwd.lst'), passwords_text(links))
    for r in range(requests):
        write(os.path.join(root, 'NETMAIL', '%d.MSG' % (r + 1)),
              request_bytes(r, r % links, '-%s\n' % area_tag(r % areas)))


def count_subscriptions(root):
    """The addresses on the Ro lines of the node's brindlex.ctl."""
    count = 0
    with open(os.path.join(root, 'brindlex.ctl'), 'rb') as f:
        for line in f:
            words = line.split(b';', 1)[0].split()
            if words and words[0].lower() == b'ro':
                count += len(words) - 1
    return count


def count_work(root, outbound):
    """(files stored, TICs written, messages, flow lines, TICs left in IN)."""
    stored = 0
    files = os.path.join(root, 'FILES')
    for a in os.listdir(files):
        stored += sum(1 for e in os.listdir(os.path.join(files, a)) if e.upper().endswith('.BIN'))
    tics = sum(1 for e in os.listdir(os.path.join(root, 'TICS')) if e.upper().endswith('.TIC'))
    msgs = sum(1 for e in os.listdir(os.path.join(root, 'NETMAIL')) if e.upper().endswith('.MSG'))
    lines = 0
    if outbound:
        outb = os.path.join(root, 'OUTB')
        for e in os.listdir(outb):
            if e.endswith('.dlo'):
                with open(os.path.join(outb, e), 'rb') as f:
                    lines += f.read().count(b'\n')
    left = sum(1 for e in os.listdir(os.path.join(root, 'IN')) if e.upper().endswith('.TIC'))
    return stored, tics, msgs, lines, left


def check_toss(root, n, links, outbound):
    """('' when the toss did the whole work, else what is missing; the messages written)."""
    stored, tics, msgs, lines, left = count_work(root, outbound)
    sends = n * links
    problems = []
    if stored != n:
        problems.append('stored %d of %d files' % (stored, n))
    if tics != sends:
        problems.append('wrote %d of %d TICs' % (tics, sends))
    if outbound and lines != 2 * sends:
        problems.append('wrote %d of %d flow lines' % (lines, 2 * sends))
    if not outbound and msgs != 2 * sends:
        problems.append('wrote %d of %d messages' % (msgs, 2 * sends))
    if left:
        problems.append('%d TICs left in IN' % left)
    return '; '.join(problems), msgs


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    sub = ap.add_subparsers(dest='form', required=True)
    t = sub.add_parser('toss', help='a node with N inbound TICs')
    c = sub.add_parser('check', help='check a tossed node')
    for p in (t, c):
        p.add_argument('n', type=int, help='inbound TICs')
        p.add_argument('links', type=int, help='links per area')
        p.add_argument('dir', help='node directory')
        p.add_argument('--outbound', action='store_true', help='send through OUTBOUND')
    t.add_argument('--areas', type=int, default=10, help='areas (default 10)')
    t.add_argument('--size', type=int, default=4096, help='bytes per file (default 4096)')
    t.add_argument('--seed', type=int, default=1, help='seed of the file bytes (default 1)')
    r = sub.add_parser('robot', help='a node with R robot requests')
    r.add_argument('areas', type=int)
    r.add_argument('links', type=int)
    r.add_argument('requests', type=int)
    r.add_argument('dir')
    args = ap.parse_args(argv)
    if args.form == 'robot':
        if min(args.areas, args.links) < 1 or args.requests < 0:
            ap.error('A and L must be at least 1, R not negative')
        make_robot_node(args.dir, args.areas, args.links, args.requests)
        return 0
    if args.n < 0 or args.links < 1:
        ap.error('N must not be negative, L must be at least 1')
    if args.form == 'check':
        problem, msgs = check_toss(args.dir, args.n, args.links, args.outbound)
        print(problem or 'complete: %d files, %d TICs, %d messages' % (args.n, args.n * args.links,
                                                                       msgs))
        return 1 if problem else 0
    if args.areas < 1 or args.size < 0:
        ap.error('A must be at least 1, the size not negative')
    make_toss_node(args.dir, args.n, args.links, args.areas, args.outbound, args.size, args.seed)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
