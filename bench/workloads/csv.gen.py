# A 1 MB CSV-style file: id, name, price and quantity per line, with blanks
# around some fields (deterministic).
import sys

x = 99
out = []
size = 0
i = 0
while size < 1_000_000:
    x = (x * 1103515245 + 12345) % 2147483648
    line = "%d, item%d ,%d,  %d" % (i, x % 977, (x >> 8) % 1000, (x >> 18) % 50)
    out.append(line)
    size += len(line) + 1
    i += 1
sys.stdout.write("\n".join(out) + "\n")
