Hello,

this is Brindlex, the file-echo robot of this system, writing
on its own. A reply to this message reaches the sysop only when
it is addressed to the sysop by name.

