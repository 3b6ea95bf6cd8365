#!/usr/bin/env python3
"""Writes the golden containers of tests/golden: NAME.hzl and its output NAME.out.

A maintenance tool, not part of the build: the tests read only the committed
files. Run it from anywhere with `python3 tests/golden/make_golden.py`; it
rewrites the files beside itself and prints what each one holds. The output is
deterministic, so a run over an unchanged script leaves git with nothing to do.

The script is a second, separate implementation of the stream format, written
from its rules alone, so that the fixtures pin the format even where the
project's decoder and encoder share a table or a mistake:

  * the adaptive Huffman model of literals and match lengths (the fresh tree,
    the update with its exchanges, the rebuild when the root weighs 0x8000);
  * the fixed prefix code of a distance's upper 6 bits, built from its table
    of code lengths by counting, plus the 6 plain low bits;
  * the window: 4096 positions, 0..4035 spaces, 4036..4095 unset (0 in this
    build), the first byte written to 4036;
  * a bit writer, most significant bit first, the last byte padded with zeros.

Each fixture is a list of items (literals and matches), chosen to reach a
corner of the format. The expected output is what the items mean, computed on
the window alone. The stream is then decoded again here, by walking the tree
bit by bit and counting the bytes fetched the way the decoder fetches them (it
refills whenever 8 bits or fewer are left), and must give back the items, end
in the byte that holds its last bit, and lead to exactly one fetch past its end.
"""

import os
import struct

SYMBOL_COUNT = 314            # 256 literals and the 58 match lengths 3..60
NODE_COUNT = 2 * SYMBOL_COUNT - 1
ROOT = NODE_COUNT - 1
RESCALE_LIMIT = 0x8000
FIRST_LENGTH_SYMBOL = 256
MIN_MATCH, MAX_MATCH = 3, 60
RING_SIZE = 4096
FIRST_WRITE = 4036            # positions before it start as spaces
UNSET_BYTE = 0x00             # this build's value of positions 4036..4095

# Code length of the upper distance bits v, by group: (first v, last v, length).
DISTANCE_GROUPS = [(0, 0, 3), (1, 3, 4), (4, 11, 5), (12, 23, 6), (24, 47, 7), (48, 63, 8)]


class Model:
    """The adaptive code: three arrays ordered by weight, the root at the top."""

    def __init__(self):
        self.weight = [0] * (NODE_COUNT + 1)
        self.child = [0] * NODE_COUNT            # first child; NODE_COUNT + s for leaf s
        self.parent = [0] * (NODE_COUNT + SYMBOL_COUNT)  # by node, then leaf by symbol
        self.rebuilds = 0
        for s in range(SYMBOL_COUNT):
            self.weight[s] = 1
            self.child[s] = NODE_COUNT + s
            self.parent[NODE_COUNT + s] = s
        for n in range(SYMBOL_COUNT, NODE_COUNT):
            j = 2 * (n - SYMBOL_COUNT)
            self.weight[n] = self.weight[j] + self.weight[j + 1]
            self.child[n] = j
            self.parent[j] = self.parent[j + 1] = n
        self.weight[NODE_COUNT] = 0xFFFF
        self.parent[ROOT] = 0

    def code(self, symbol):
        """The symbol's path from the root as a list of bits."""
        bits = []
        node = self.parent[NODE_COUNT + symbol]
        while node != ROOT:
            up = self.parent[node]
            bits.append(node - self.child[up])
            node = up
        return bits[::-1]

    def _adopt(self, node):
        c = self.child[node]
        self.parent[c] = node
        if c < NODE_COUNT:
            self.parent[c + 1] = node

    def update(self, symbol):
        if self.weight[ROOT] == RESCALE_LIMIT:
            self.rebuild()
        c = self.parent[NODE_COUNT + symbol]
        while True:
            self.weight[c] += 1
            k = self.weight[c]
            if self.weight[c + 1] < k:
                l = c + 1
                while self.weight[l] < k:
                    l += 1
                l -= 1
                self.weight[c], self.weight[l] = self.weight[l], k
                self.child[c], self.child[l] = self.child[l], self.child[c]
                self._adopt(c)
                self._adopt(l)
                c = l
            c = self.parent[c]
            if c == 0:
                break

    def rebuild(self):
        self.rebuilds += 1
        leaves = [((self.weight[n] + 1) // 2, self.child[n])
                  for n in range(NODE_COUNT) if self.child[n] >= NODE_COUNT]
        weight = [w for w, _ in leaves]
        child = [c for _, c in leaves]
        for n in range(SYMBOL_COUNT, NODE_COUNT):
            i = 2 * (n - SYMBOL_COUNT)
            f = weight[i] + weight[i + 1]
            k = n - 1
            while f < weight[k]:
                k -= 1
            weight.insert(k + 1, f)
            child.insert(k + 1, i)
        self.weight[:NODE_COUNT] = weight
        self.child[:] = child
        for n in range(NODE_COUNT):
            self._adopt(n)


def distance_prefix_codes():
    """v -> (code word, length): consecutive words, zeros appended as lengths grow."""
    codes = {}
    word, length = 0, DISTANCE_GROUPS[0][2]
    for first, last, group_length in DISTANCE_GROUPS:
        word <<= group_length - length
        length = group_length
        for v in range(first, last + 1):
            codes[v] = (word, length)
            word += 1
    assert word == 1 << length, "the code words fill the code space"
    return codes


DISTANCE_CODES = distance_prefix_codes()
# The first and last word of each group, as the format's table lists them.
for v, text in [(0, "000"), (1, "0010"), (3, "0100"), (4, "01010"), (11, "10001"),
                (12, "100100"), (23, "101111"), (24, "1100000"), (47, "1110111"),
                (48, "11110000"), (63, "11111111")]:
    assert format(DISTANCE_CODES[v][0], "0%db" % DISTANCE_CODES[v][1]) == text, v


def bit_text(bits):
    return "".join(map(str, bits))


def check_model():
    """The model against the codes and the rebuild the format's rules work out by hand."""
    model = Model()
    for symbol, text in [(0, "110001100"), (115, "111111111"), (116, "00000000"),
                         (255, "10001011"), (256, "10001100"), (313, "11000101")]:
        assert bit_text(model.code(symbol)) == text, symbol
    for _ in range(32454):
        model.update(65)
    assert model.weight[ROOT] == RESCALE_LIMIT and model.rebuilds == 0
    model.update(66)
    assert model.rebuilds == 1 and model.weight[ROOT] == 16542
    assert bit_text(model.code(65)) == "1" and bit_text(model.code(66)) == "011000110"


def bits_of(value, length):
    return [(value >> (length - 1 - k)) & 1 for k in range(length)]


def encode(items):
    """The stream of a list of items ('literal', byte) and ('match', length, p)."""
    model = Model()
    bits = []
    for item in items:
        symbol = item[1] if item[0] == "literal" else FIRST_LENGTH_SYMBOL + item[1] - MIN_MATCH
        bits += model.code(symbol)
        model.update(symbol)
        if item[0] == "match":
            p = item[2]
            word, length = DISTANCE_CODES[p >> 6]
            bits += bits_of(word, length) + bits_of(p & 0x3F, 6)
    bits += [0] * (-len(bits) % 8)
    stream = bytes(int(bit_text(bits[k:k + 8]), 2) for k in range(0, len(bits), 8))
    return stream, model.rebuilds


class CountingReader:
    """Bits of a stream as the decoder takes them: one bit, or the first 8 bits of
    a distance code at once, each after fetching bytes until more than 8 bits are
    at hand. A fetch past the end gives 8 zero bits."""

    def __init__(self, stream):
        self.stream = stream
        self.fetches = 0
        self.buffered = []

    def _refill(self):
        while len(self.buffered) <= 8:
            byte = self.stream[self.fetches] if self.fetches < len(self.stream) else 0
            self.fetches += 1
            self.buffered += bits_of(byte, 8)

    def bit(self):
        self._refill()
        return self.buffered.pop(0)

    def octet(self):
        self._refill()
        value = int(bit_text(self.buffered[:8]), 2)
        del self.buffered[:8]
        return value

    def fetched_past_end(self):
        return self.fetches - len(self.stream)

    def used_bits(self):
        return 8 * self.fetches - len(self.buffered)


def decode(stream, item_count):
    """Reads item_count items back by walking the tree from the root."""
    reader = CountingReader(stream)
    model = Model()
    by_prefix = {code: v for v, code in DISTANCE_CODES.items()}
    items = []
    for _ in range(item_count):
        node = model.child[ROOT]
        while node < NODE_COUNT:
            node = model.child[node + reader.bit()]
        symbol = node - NODE_COUNT
        model.update(symbol)
        if symbol < FIRST_LENGTH_SYMBOL:
            items.append(("literal", symbol))
            continue
        first = reader.octet()
        length = next(n for n in range(3, 9) if (first >> (8 - n), n) in by_prefix)
        rest = first
        for _ in range(length - 2):  # the rest of the prefix, then the plain bits
            rest = rest << 1 | reader.bit()
        v = by_prefix[(first >> (8 - length), length)]
        items.append(("match", symbol - FIRST_LENGTH_SYMBOL + MIN_MATCH, v << 6 | rest & 0x3F))
    return items, reader


class Window:
    """Builds an item list and computes its output on the decoder's window."""

    def __init__(self):
        self.ring = bytearray([0x20] * FIRST_WRITE + [UNSET_BYTE] * (RING_SIZE - FIRST_WRITE))
        self.pos = FIRST_WRITE
        self.items = []
        self.output = bytearray()

    def _put(self, byte):
        self.output.append(byte)
        self.ring[self.pos] = byte
        self.pos = (self.pos + 1) % RING_SIZE

    def literals(self, data):
        for byte in data:
            self.items.append(("literal", byte))
            self._put(byte)

    def match(self, length, p):
        """A match of `length` bytes from p + 1 bytes behind the write position."""
        assert MIN_MATCH <= length <= MAX_MATCH and 0 <= p < RING_SIZE
        self.items.append(("match", length, p))
        start = (self.pos - p - 1) % RING_SIZE
        for k in range(length):  # each byte is read after the one before it was stored
            self._put(self.ring[(start + k) % RING_SIZE])

    def match_from(self, position, length):
        """A match that starts reading at window position `position`."""
        self.match(length, (self.pos - 1 - position) % RING_SIZE)


class Random:
    """A small fixed generator, so that the fixtures never change between runs."""

    def __init__(self, seed):
        self.state = seed

    def next(self, bound):
        self.state = (self.state * 1103515245 + 12345) % (1 << 31)
        return (self.state >> 8) % bound


def initial_window():
    """Matches into the window as the decoder starts it."""
    w = Window()
    w.literals(b"Go")                # positions 4036, 4037
    w.match(3, 4095)                 # distance 4096: reads 4038.. just before writing them: unset
    w.match_from(4090, 12)           # 4090..4095 unset, then across the end into 0..5: spaces
    w.match_from(0, 4)               # from window position 0
    w.match_from(2000, 50)           # the middle of the spaces
    w.match_from(3975, 5)
    w.match_from(4033, 6)            # the last spaces, then what was written at 4036..4038
    w.match_from(4094, 3)            # across the end again, now over bytes written after the wrap
    return w


def overlapping_matches():
    """Matches that repeat the bytes they are producing."""
    w = Window()
    w.literals(b"x")
    w.match(60, 0)                   # distance 1, longest: 60 more x
    w.literals(b"y")
    w.match(3, 0)                    # distance 1, shortest
    w.literals(b"ab")
    w.match(60, 1)                   # distance 2: abab...
    w.literals(b"123")
    w.match(59, 2)                   # distance 3
    w.match(3, 4095)                 # distance 4096 reads what this very match overwrites
    return w


def distance_groups():
    """Every upper value v of a distance with low bits 0 and 63 and one between,
    and every match length, over a window filled with unrepeated bytes."""
    w = Window()
    rng = Random(4036)
    w.literals(bytes(rng.next(256) for _ in range(RING_SIZE)))
    lengths = list(range(MIN_MATCH, MAX_MATCH + 1))
    count = 0
    for v in range(64):
        for low in (0, 63, rng.next(62) + 1):
            w.match(lengths[count % len(lengths)], v << 6 | low)
            count += 1
            if count % 5 == 0:
                w.literals(bytes([rng.next(256)]))
    for p in (0, 63, 64, 191, 192, 767, 768, 3071, 3072, 4095):
        w.match(lengths[count % len(lengths)], p)
        count += 1
    return w


def model_rebuilds():
    """Enough symbols for two rebuilds (the first after 32,455 updates, the next
    at least 16,227 later), spread over every symbol with skewed frequencies so
    that the rebuild meets many distinct weights and long runs of equal ones."""
    w = Window()
    rng = Random(314)
    w.literals(bytes(range(256)))
    for length in range(MIN_MATCH, MAX_MATCH + 1):
        w.match(length, rng.next(256))
    common = b"etaoin shrdlu"
    while len(w.items) < 49500:
        roll = rng.next(100)
        if roll < 78:
            w.literals(common[rng.next(rng.next(len(common)) + 1):][:1])
        elif roll < 93:
            w.literals(bytes([rng.next(rng.next(256) + 1)]))
        elif roll < 99:
            w.match(MIN_MATCH + rng.next(rng.next(4) + 1), rng.next(RING_SIZE))
        else:
            w.match(MIN_MATCH + rng.next(MAX_MATCH - MIN_MATCH + 1), rng.next(RING_SIZE))
    return w


FIXTURES = [
    ("initial_window", initial_window, 0),
    ("overlapping_matches", overlapping_matches, 0),
    ("distance_groups", distance_groups, 0),
    ("model_rebuilds", model_rebuilds, 2),
]


def main():
    check_model()
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, build, rebuilds in FIXTURES:
        window = build()
        stream, made = encode(window.items)
        assert made == rebuilds, "%s: %d rebuilds, %d planned" % (name, made, rebuilds)
        items, reader = decode(stream, len(window.items))
        assert items == window.items, name + ": the stream does not read back"
        assert reader.used_bits() > 8 * (len(stream) - 1), name + ": the stream has a byte it does not use"
        assert reader.fetched_past_end() == 1, "%s: %d fetches past the end" % (name, reader.fetched_past_end())
        container = b"!HZL" + struct.pack("<i", len(window.output)) + stream
        with open(os.path.join(folder, name + ".hzl"), "wb") as f:
            f.write(container)
        with open(os.path.join(folder, name + ".out"), "wb") as f:
            f.write(window.output)
        print("%-20s %6d items %6d output bytes %6d stream bytes, %d rebuilds"
              % (name, len(window.items), len(window.output), len(stream), made))


if __name__ == "__main__":
    main()
