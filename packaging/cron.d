# An example for /etc/cron.d/brindlex: an event of the node in /srv/fido/node every ten
# minutes, as binkd's user. A run that finds the previous one still at work waits for it
# (up to BRINDLEX_LOCK_WAIT seconds); failures go to standard error, which cron mails.
SHELL=/bin/sh
PATH=/usr/bin:/bin
*/10 * * * * ftn BRINDLEX_LOCK_WAIT=540 /usr/bin/brindlex -d /srv/fido/node E >/dev/null
