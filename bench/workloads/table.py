t = {}
for i in range(200000):
    t["k" + str(i)] = i
total = 0
for i in range(200000):
    total += t["k" + str(i)]
print(total)
