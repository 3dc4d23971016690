def make(d):
    return [None, None] if d == 0 else [make(d - 1), make(d - 1)]
def check(t):
    return 1 if t[0] is None else 1 + check(t[0]) + check(t[1])
total = 0
for k in range(8):
    total += check(make(16))
print(total)
