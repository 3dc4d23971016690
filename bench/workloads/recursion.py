import sys
sys.setrecursionlimit(100000)
def sum_to(n):
    return 0 if n == 0 else n + sum_to(n - 1)
total = 0
for k in range(30):
    total += sum_to(10000)
print(total)
