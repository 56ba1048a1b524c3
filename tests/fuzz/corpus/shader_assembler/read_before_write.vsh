vs.1.1
mov r0, r1
mov oPos, r0
