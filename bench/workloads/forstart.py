small = [1, 2]
n = 0
for i in range(200000):
    for x in small:
        n += x
print(n)
