total = 0
for round in range(10):
    t = {}
    for i in range(300):
        t["k" + str(i)] = i
    for i in range(300):
        total += t["k" + str(i)]
    total += len(t)
print(total)
