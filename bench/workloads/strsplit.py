line = "abc,de,f," * 20000
fields = 0
chars = 0
for k in range(10):
    parts = line.split(",")
    parts.pop()
    fields += len(parts)
    chars += len(parts[1])
print(fields, chars)
