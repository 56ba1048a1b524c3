vs.1.1
mad oPos, v0, v1
mov oPos.xx, v0.xyzwx
/* open