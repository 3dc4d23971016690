import sys, threading
n = int(sys.argv[1]) if len(sys.argv) > 1 else 1
results = []
def work(count):
    acc = 0
    for i in range(count):
        acc = (acc + i * 7) % 1000003
    results.append(acc)
ts = [threading.Thread(target=work, args=(4000000 // n,)) for _ in range(n)]
for t in ts: t.start()
for t in ts: t.join()
print(4000000 // n * n)
