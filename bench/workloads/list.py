xs = []
for i in range(1000000):
    xs.append(i)
total = 0
i = 0
while i < len(xs):
    total += xs[i]
    i += 1
print(total)
