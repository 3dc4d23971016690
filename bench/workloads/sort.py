x = 1
check = 0
for round in range(100):
    l = []
    for i in range(1000):
        x = (x * 75 + 74) % 65537
        l.append(x)
    l.sort()
    check += l[0] + l[500] + l[999]
print(check)
