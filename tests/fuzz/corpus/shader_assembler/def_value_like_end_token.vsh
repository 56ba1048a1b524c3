vs.1.1
def c0, 0x1.fffep-134, 0, 0, 0
mov oPos, c0
