// stub: implementation follows
