acc = 0
p = 1000003
for i in range(3000000):
    acc = (acc + i * i) % p
print(acc)
