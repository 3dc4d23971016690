class Counter:
    def __init__(self):
        self.n = 0
    def add(self, k):
        self.n = self.n + k
        return self
c = Counter()
for i in range(1000000):
    c.add(i)
print(c.n)
