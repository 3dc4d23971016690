s = "the quick brown fox jumps over the lazy dog " * 930
total = 0
for k in range(20):
    r = s.replace("fox", "cat" + str(k % 10))
    total += len(r)
print(len(s), total)
