<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>APIClientError</name>
    <message>
        <source>The Ostrel server returned status %1.</source>
        <extracomment>%1 is the HTTP status code, e.g. 503.</extracomment>
        <translation>Le serveur Ostrel a renvoyé le statut %1.</translation>
    </message>
    <message>
        <source>The Ostrel server address is invalid.</source>
        <translation>L’adresse du serveur Ostrel n’est pas valide.</translation>
    </message>
    <message>
        <source>The Ostrel server returned an unreadable response.</source>
        <translation>Le serveur Ostrel a renvoyé une réponse illisible.</translation>
    </message>
    <message>
        <source>The server said: %1</source>
        <extracomment>%1 is the server&apos;s own one-line reason, in its words.</extracomment>
        <translation>Le serveur indique : %1</translation>
    </message>
    <message>
        <source>This address does not look like an Ostrel server.</source>
        <translation>Cette adresse ne semble pas être celle d’un serveur Ostrel.</translation>
    </message>
    <message>
        <source>The Ostrel server did not accept the access token.</source>
        <translation>Le serveur Ostrel n’a pas accepté le jeton d’accès.</translation>
    </message>
    <message>
        <source>The Ostrel server asks for an access token, and none is set.</source>
        <translation>Le serveur Ostrel demande un jeton d’accès, et aucun n’est défini.</translation>
    </message>
</context>
<context>
    <name>AppSection</name>
    <message>
        <source>Files</source>
        <extracomment>A section: the user&apos;s files.</extracomment>
        <translation>Fichiers</translation>
    </message>
    <message>
        <source>Shared</source>
        <extracomment>A section: the files shared with or by the user.</extracomment>
        <translation>Partagés</translation>
    </message>
    <message>
        <source>Recent</source>
        <extracomment>A section: the files changed lately.</extracomment>
        <translation>Récents</translation>
    </message>
    <message>
        <source>Storage</source>
        <extracomment>A section: the storage buckets.</extracomment>
        <translation>Stockage</translation>
    </message>
</context>
<context>
    <name>AppViewModel</name>
    <message>
        <source>Data from %1</source>
        <extracomment>%1 is when the server made the data shown, e.g. 10:05.</extracomment>
        <translation>Données de %1</translation>
    </message>
</context>
<context>
    <name>ConnectionStatusButton</name>
    <message>
        <source>Connecting…</source>
        <translation>Connexion…</translation>
    </message>
    <message>
        <source>Offline (demo)</source>
        <translation>Hors ligne (démo)</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>Updated at %1</source>
        <translation>Mis à jour à %1</translation>
    </message>
    <message>
        <source>Connection: %1</source>
        <translation>Connexion : %1</translation>
    </message>
    <message>
        <source>Data from %1</source>
        <extracomment>The toolbar status when the server&apos;s data is older than the fetch; %1 e.g. 10:05.</extracomment>
        <translation>Données de %1</translation>
    </message>
    <message>
        <source>Updated %1</source>
        <extracomment>The toolbar status; %1 is when the data was fetched, e.g. 10:13.</extracomment>
        <translation>Mis à jour %1</translation>
    </message>
    <message>
        <source>Checking for updates…</source>
        <translation>Recherche de mises à jour…</translation>
    </message>
</context>
<context>
    <name>DashboardView</name>
    <message>
        <source>Dashboard</source>
        <translation>Tableau de bord</translation>
    </message>
</context>
<context>
    <name>FeedRow</name>
    <message>
        <source>unread</source>
        <extracomment>Read out after a feed row&apos;s texts when its item is marked unread.</extracomment>
        <translation>non lu</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Sample</source>
        <extracomment>The badge on a row of the built-in sample data, and the first word read for it.</extracomment>
        <translation>Exemple</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>New Window</source>
        <translation>Nouvelle fenêtre</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Fermer la fenêtre</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Barre d’outils</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <comment>window title: screen, then the app&apos;s name</comment>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>É&amp;dition</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Affichage</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Raccourcis clavier</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>À propos de Qt</translation>
    </message>
    <message>
        <source>&lt;h3&gt;%1&lt;/h3&gt;&lt;p&gt;Version %2&lt;/p&gt;&lt;p&gt;A desktop client for a personal cloud-storage service.&lt;/p&gt;&lt;p&gt;Licensed under the Apache License, Version 2.0.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%3&quot;&gt;%3&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;h3&gt;%1&lt;/h3&gt;&lt;p&gt;Version %2&lt;/p&gt;&lt;p&gt;Un client de bureau pour un service de stockage personnel en ligne.&lt;/p&gt;&lt;p&gt;Sous licence Apache License, version 2.0.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%3&quot;&gt;%3&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>More Toolbar Items</source>
        <translation>Autres éléments de la barre d’outils</translation>
    </message>
</context>
<context>
    <name>MetricGrid</name>
    <message>
        <source>Metrics</source>
        <translation>Indicateurs</translation>
    </message>
</context>
<context>
    <name>OfflineBanner</name>
    <message>
        <source>Offline — showing sample data. Start the backend to sync.</source>
        <translation>Hors ligne — données d’exemple affichées. Démarrez le serveur pour synchroniser.</translation>
    </message>
</context>
<context>
    <name>QHttp</name>
    <message>
        <source>Connection closed</source>
        <translation>Connexion fermée</translation>
    </message>
</context>
<context>
    <name>QNetworkReply</name>
    <message>
        <source>Operation canceled</source>
        <translation>Opération annulée</translation>
    </message>
</context>
<context>
    <name>RefreshAction</name>
    <message>
        <source>Reloading…</source>
        <translation>Rechargement…</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Recharger</translation>
    </message>
</context>
<context>
    <name>RootView</name>
    <message>
        <source>Sidebar</source>
        <translation>Barre latérale</translation>
    </message>
    <message>
        <source>Dashboard</source>
        <translation>Tableau de bord</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
</context>
<context>
    <name>SectionView</name>
    <message>
        <source>No Buckets yet</source>
        <extracomment>An empty Storage section. English: &quot;No &quot; + the item noun + &quot;s yet&quot;.</extracomment>
        <translation>Aucun bucket pour l’instant</translation>
    </message>
    <message>
        <source>No Files yet</source>
        <extracomment>An empty Files, Shared or Recent section. English: &quot;No &quot; + the item noun + &quot;s yet&quot;.</extracomment>
        <translation>Aucun fichier pour l’instant</translation>
    </message>
    <message>
        <source>New buckets will appear here.</source>
        <extracomment>Below &quot;No Buckets yet&quot;. English: &quot;New &quot; + the noun in lower case + &quot;s will appear here.&quot;</extracomment>
        <translation>Les nouveaux buckets apparaîtront ici.</translation>
    </message>
    <message>
        <source>New files will appear here.</source>
        <extracomment>Below &quot;No Files yet&quot;. English: &quot;New &quot; + the noun in lower case + &quot;s will appear here.&quot;</extracomment>
        <translation>Les nouveaux fichiers apparaîtront ici.</translation>
    </message>
    <message>
        <source>No results for “%1”</source>
        <translation>Aucun résultat pour « %1 »</translation>
    </message>
    <message>
        <source>1 match</source>
        <translation>1 résultat</translation>
    </message>
    <message numerus="yes">
        <source>%n matches</source>
        <translation>
            <numerusform>%n résultat</numerusform>
            <numerusform>%n résultats</numerusform>
        </translation>
    </message>
    <message>
        <source>Find in %1</source>
        <translation>Rechercher dans %1</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Close find</source>
        <translation>Fermer la recherche</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %Ln buckets are listed.</source>
        <extracomment>Under the Storage title when the backend sent only some buckets. %1: how many are listed, %Ln: how many there are.</extracomment>
        <translation>
            <numerusform>%1 bucket sur %Ln est listé.</numerusform>
            <numerusform>%1 buckets sur %Ln sont listés.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The newest %1 of %Ln files are listed.</source>
        <extracomment>Under a section&apos;s title when the backend sent only its newest files. %1: how many are listed, %Ln: how many there are.</extracomment>
        <translation>
            <numerusform>%1 fichier sur %Ln est listé.</numerusform>
            <numerusform>Les %1 fichiers les plus récents sur %Ln sont listés.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>%1: %2</source>
        <extracomment>What a screen reader says for a settings row: %1 is the row&apos;s label, %2 its value.</extracomment>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Mises à jour</translation>
    </message>
    <message>
        <source>Backend</source>
        <translation>Serveur</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Version actuelle</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Rechercher des mises à jour</translation>
    </message>
    <message>
        <source>Base URL</source>
        <translation>URL de base</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>Rétablir la valeur par défaut</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Se reconnecter</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>App</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Latest</source>
        <translation>Dernière version</translation>
    </message>
    <message>
        <source>Download v%1</source>
        <extracomment>The download button; %1 is the new version number, e.g. 1.2.0.</extracomment>
        <translation>Télécharger la v%1</translation>
    </message>
    <message>
        <source>You&apos;re up to date.</source>
        <translation>Vous êtes à jour.</translation>
    </message>
    <message>
        <source>Offline (demo)</source>
        <translation>Hors ligne (démo)</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Détail</translation>
    </message>
    <message>
        <source>Could not check for updates.</source>
        <translation>Impossible de rechercher des mises à jour.</translation>
    </message>
    <message>
        <source>This address could not be saved. It is used until Ostrel quits.</source>
        <translation>Cette adresse n’a pas pu être enregistrée. Elle est utilisée jusqu’à la fermeture d’Ostrel.</translation>
    </message>
    <message>
        <source>This is the snapshot’s own address; its server’s base %1 is used.</source>
        <extracomment>Under the address field when a snapshot&apos;s full address was pasted; %1 is the base used.</extracomment>
        <translation>C’est l’adresse du snapshot lui-même ; la base de son serveur, %1, est utilisée.</translation>
    </message>
    <message>
        <source>Used for this run only (--base-url); not saved.</source>
        <translation>Utilisée pour cette exécution seulement (--base-url) ; non enregistrée.</translation>
    </message>
    <message>
        <source>Use %1</source>
        <extracomment>What a screen reader says for the fix button; %1 is the address it puts in the field.</extracomment>
        <translation>Utiliser %1</translation>
    </message>
    <message>
        <source>Access token</source>
        <translation>Jeton d’accès</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Afficher</translation>
    </message>
    <message>
        <source>Show the access token</source>
        <translation>Afficher le jeton d’accès</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Masquer</translation>
    </message>
    <message>
        <source>The access token cannot be saved: no keyring is running.</source>
        <translation>Le jeton d’accès ne peut pas être enregistré : aucun trousseau de clés n’est actif.</translation>
    </message>
    <message>
        <source>Did you mean %1? Server addresses start with http:// or https://.</source>
        <extracomment>Under the address field; %1 is the typed address with http:// in front.</extracomment>
        <translation>Vouliez-vous dire %1 ? Les adresses de serveur commencent par http:// ou https://.</translation>
    </message>
    <message>
        <source>Use This Address</source>
        <translation>Utiliser cette adresse</translation>
    </message>
</context>
<context>
    <name>ShortcutsDialog</name>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Raccourcis clavier</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Commande</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Touches</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>menu, then command</comment>
        <translation>%1 : %2</translation>
    </message>
</context>
<context>
    <name>TransportError</name>
    <message>
        <source>The request timed out.</source>
        <translation>La requête a expiré.</translation>
    </message>
    <message>
        <source>The server took too long to send its whole answer.</source>
        <translation>Le serveur a mis trop de temps à envoyer sa réponse complète.</translation>
    </message>
    <message>
        <source>The server&apos;s answer is larger than %1.</source>
        <translation>La réponse du serveur dépasse %1.</translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be decompressed.</source>
        <translation>La réponse du serveur n’a pas pu être décompressée.</translation>
    </message>
    <message>
        <source>%1 did not answer within %2 seconds.</source>
        <extracomment>%1 is the server&apos;s host and port, e.g. 127.0.0.1:8084; %2 a number of seconds.</extracomment>
        <translation>%1 n’a pas répondu en %2 secondes.</translation>
    </message>
    <message>
        <source>The request to %1 failed (%2).</source>
        <extracomment>%1 is the server&apos;s host and port, e.g. 127.0.0.1:8084; %2 Qt&apos;s own reason.</extracomment>
        <translation>La requête vers %1 a échoué (%2).</translation>
    </message>
    <message>
        <source>Server addresses start with http:// or https:// (%1).</source>
        <extracomment>%1 is Qt&apos;s own reason, e.g. Protocol &quot;localhost&quot; is unknown.</extracomment>
        <translation>Les adresses de serveur commencent par http:// ou https:// (%1).</translation>
    </message>
    <message>
        <source>Could not connect to %1 (%2).</source>
        <extracomment>%1 is the server&apos;s host and port, e.g. 127.0.0.1:8084; %2 Qt&apos;s own reason.</extracomment>
        <translation>Impossible de se connecter à %1 (%2).</translation>
    </message>
    <message>
        <source>The host name %1 could not be found.</source>
        <extracomment>%1 is the host name as typed in the address, e.g. nas.local.</extracomment>
        <translation>Le nom d’hôte %1 est introuvable.</translation>
    </message>
    <message>
        <source>The server at %1 does not speak https (the secure connection failed: %2).</source>
        <extracomment>%1 is the server&apos;s host and port; %2 Qt&apos;s own reason.</extracomment>
        <translation>Le serveur %1 ne parle pas https (la connexion sécurisée a échoué : %2).</translation>
    </message>
    <message>
        <source>The secure connection to %1 failed (%2).</source>
        <extracomment>%1 is the server&apos;s host and port; %2 Qt&apos;s own reason, which names the certificate&apos;s fault.</extracomment>
        <translation>La connexion sécurisée à %1 a échoué (%2).</translation>
    </message>
</context>
<context>
    <name>UpdateBanner</name>
    <message>
        <source>Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Update available — v%1</source>
        <extracomment>%1 is the new version number, e.g. 1.2.0.</extracomment>
        <translation>Mise à jour disponible — v%1</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Shows the state of your Ostrel storage.</source>
        <translation>Affiche l’état de votre stockage Ostrel.</translation>
    </message>
    <message>
        <source>Use the Ostrel server at &lt;url&gt; for this run; the saved address is left as it is.</source>
        <translation>Utiliser le serveur Ostrel à &lt;url&gt; pour cette exécution ; l’adresse enregistrée reste inchangée.</translation>
    </message>
</context>
</TS>
