import sys

text = sys.stdin.read()
counts = {}
total = 0
for line in text.split("\n"):
    for w in line.split(" "):
        if w != "":
            counts[w] = counts.get(w, 0) + 1
            total += 1
print(len(counts), total, counts.get("the", 0))
