# A 1 MB text of words, ten or so a line, with a few words much more common
# than the rest (deterministic).
import sys

words = ["the", "of", "and", "a", "to", "in", "is", "you", "that", "it"] + \
        ["w%d" % i for i in range(5000)]
x = 12345
out = []
size = 0
while size < 1_000_000:
    line = []
    for _ in range(10):
        x = (x * 1103515245 + 12345) % 2147483648
        r = x % 100
        line.append(words[r % 10] if r < 40 else words[10 + (x >> 8) % 5000])
    text = " ".join(line)
    out.append(text)
    size += len(text) + 1
sys.stdout.write("\n".join(out) + "\n")
