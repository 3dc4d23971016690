import sys

data = sys.stdin.read()
rows = 0
total = 0
names = {}
for line in data.split("\n"):
    if line == "":
        continue
    fields = line.split(",")
    name = fields[1].strip()
    total += int(fields[2].strip()) * int(fields[3].strip())
    names[name] = 1
    rows += 1
print(rows, total, len(names))
